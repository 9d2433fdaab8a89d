// Error-line selection, timestamps, the marker protocol and the remote commands.
#include <gtest/gtest.h>

#include "commands/discover/errorlogs/error_lines.hpp"
#include "commands/discover/errorlogs/linux_collect.hpp"
#include "commands/discover/errorlogs/marked_output.hpp"
#include "commands/discover/errorlogs/remote_commands.hpp"

namespace el = discover::errorlogs;

namespace {

// Leaves out lastIdx, so that a comparison covers only text, count and order.
std::vector<std::pair<std::string, int64_t>> groups(const std::vector<el::errGroup>& g) {
  std::vector<std::pair<std::string, int64_t>> out;
  for (const auto& x : g) out.emplace_back(x.text, x.count);
  return out;
}

using Groups = std::vector<std::pair<std::string, int64_t>>;
using Lines = std::vector<std::string>;

}  // namespace

TEST(ErrorLines, DedupeKeepsTheMostRecentGroupsInOrderOfLastSight) {
  // A stands at 0, 2 and 4, B at 1 and C at 3, so by last sight the order is B, C, A. A limit of 2
  // drops B from the front, and A keeps its full count of 3. A limit of 0 means no limit.
  Lines window = {"A error", "B error", "A error", "C error", "A error"};
  EXPECT_EQ(groups(el::dedupeErrorLines(window, 2)), (Groups{{"C error", 1}, {"A error", 3}}));
  EXPECT_EQ(groups(el::dedupeErrorLines(window, 0)), (Groups{{"B error", 1}, {"C error", 1}, {"A error", 3}}));
  auto all = el::dedupeErrorLines(window, 10);
  ASSERT_EQ(all.size(), 3u);
  // lastIdx is the position in the window of the group's last line, counted from 0.
  EXPECT_EQ(all[2].lastIdx, 4);
  EXPECT_EQ(all[0].lastIdx, 1);

  // Here the limit counts lines, not groups, so repeats use it up. A negative limit works like 0
  // and keeps all five.
  EXPECT_EQ(el::lastErrorLines(window, 2), (Lines{"C error", "A error"}));
  EXPECT_EQ(el::lastErrorLines(window, 0).size(), 5u);
  EXPECT_EQ(el::lastErrorLines(window, -1).size(), 5u);
}

// Lines moved in and taken out give what copies gave, once: the texts
// leave the selector, and whatever a line's storage was, its text stays.
TEST(ErrorLines, MovedInAndTakenOutGivesTheSameSelectionOnce) {
  struct Case {
    int64_t n;
    bool dedupe;
    Lines want;  // "text*count" when grouped
  } cases[] = {
      {0, true, {"B error*1", "C fatal*1", "A error*3"}},
      {2, true, {"C fatal*1", "A error*3"}},
      {1, true, {"A error*3"}},
      {0, false, {"A error", "B error", " A error ", "  C fatal  ", "A error"}},
      {3, false, {" A error ", "  C fatal  ", "A error"}},
      {1, false, {"A error"}},
  };
  // Long lines live on the heap, short ones in the string itself: both
  // must keep their text while the map holds views of it.
  const std::string longA = "A error " + std::string(100, 'a');
  for (const auto& c : cases) {
    for (bool longLines : {false, true}) {
      auto text = [&](std::string t) {
        if (size_t at = t.find("A error"); longLines && at != std::string::npos) t.replace(at, 7, longA);
        return t;
      };
      Lines in = {"A error\n", "ok", "B error\r\n", " A error ", "  C fatal  ", "A error\r\r"};
      for (auto& l : in) l = text(l);
      el::errorLineSelector moved(c.n, c.dedupe);
      for (auto l : in) moved.Add(std::move(l));
      Lines got, again;
      if (c.dedupe) {
        for (auto& g : moved.TakeGroups()) got.push_back(g.text + "*" + std::to_string(g.count));
        for (auto& g : moved.TakeGroups()) again.push_back(g.text);
        auto copied = groups(el::dedupeErrorLines(in, c.n));
        Lines fromCopies;
        for (auto& [t, n] : copied) fromCopies.push_back(t + "*" + std::to_string(n));
        EXPECT_EQ(got, fromCopies);
      } else {
        got = moved.TakeLines();
        again = moved.TakeLines();
        EXPECT_EQ(got, el::lastErrorLines(in, c.n));
      }
      Lines want = c.want;
      for (auto& w : want) w = text(w);
      SCOPED_TRACE("n=" + std::to_string(c.n) + " dedupe=" + std::to_string(c.dedupe) +
                   " long=" + std::to_string(longLines));
      EXPECT_EQ(got, want);
      EXPECT_TRUE(again.empty());
      // After a take the selector starts afresh.
      moved.Add(text("A error"));
      if (c.dedupe) {
        ASSERT_EQ(moved.TakeGroups().size(), 1u);
      } else {
        EXPECT_EQ(moved.TakeLines(), (Lines{text("A error")}));
      }
    }
  }
  // Many short texts, each seen twice, so that the store grows under its keys.
  el::errorLineSelector many(0, true);
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 2000; ++i) many.Add("e" + std::to_string(i) + " error");
  }
  auto taken = many.TakeGroups();
  ASSERT_EQ(taken.size(), 2000u);
  for (int i = 0; i < 2000; ++i) {
    EXPECT_EQ(taken[i].text, "e" + std::to_string(i) + " error");
    EXPECT_EQ(taken[i].count, 2);
  }
}

TEST(ErrorLines, MatchingIgnoresCaseButGroupingDoesNot) {
  // The words match anywhere in a line, so "Unfailed" and "fatality" are selected. Groups compare
  // trimmed text: the padded fourth line joins "x error y", which moves that group behind "x Error
  // y". Dates are part of the text, so the same error on two days stays two groups.
  Lines window = {"x ERROR y", "x error y", "x Error y", "   x error y  \r\n", "Unfailed", "exceptionally",
                  "fatality", "all good", "", "   \t", "2024-01-31 a error", "2024-01-30 a error"};
  EXPECT_EQ(groups(el::dedupeErrorLines(window, 0)),
            (Groups{{"x ERROR y", 1}, {"x Error y", 1}, {"x error y", 2}, {"Unfailed", 1},
                    {"exceptionally", 1}, {"fatality", 1}, {"2024-01-31 a error", 1}, {"2024-01-30 a error", 1}}));
  // Without grouping, blanks stay and only line ends go.
  auto lines = el::lastErrorLines({"  x error y  \r\r\n", "ok"}, 0);
  EXPECT_EQ(lines, (Lines{"  x error y  "}));
}

TEST(ErrorLines, TimestampTakesTheLeftmostFormInTheLinesOwnForm) {
  // The result is a piece of the line, not a converted time, so the fraction, its '.' or ',' and
  // the zone stay as written. A date without a time gives an empty string. In the second case the
  // slash form wins because it starts further left, although an ISO time follows.
  struct Case {
    std::string line, ts;
  } cases[] = {
      {"2024-01-31 10:00:00 [main] Connection FAILED", "2024-01-31 10:00:00"},
      {"x 31/01/2024 10:00:00 then 2024-02-01T10:00:00Z", "31/01/2024 10:00:00"},
      {"2024-01-31T10:00:00.250Z job failed", "2024-01-31T10:00:00.250Z"},
      {"2024-01-31 10:00:00 +0530 fatal", "2024-01-31 10:00:00 +0530"},
      {"2024-01-31T15:45:02.5+05:30 error", "2024-01-31T15:45:02.5+05:30"},
      {"2024-01-31 15:45:02,123 ERROR", "2024-01-31 15:45:02,123"},
      {"31/01/2024 15:45:02.500 error", "31/01/2024 15:45:02.500"},
      {"2024-01-31 failed", ""},
      {"Jan  5 03:04:05 host app: exception", "Jan  5 03:04:05"},
      {"Feb 13 04:05:06 x", "Feb 13 04:05:06"},
      {"no time at all", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(el::extractTimestamp(c.line), c.ts) << c.line;
}

TEST(MarkedOutput, SplitsBlocksAtMarkers) {
  // Lines ahead of the first marker, and lines that follow a missing marker, belong to no block
  // and are dropped.
  std::string out =
      "noise before\n"
      "===KVMISSING:/a.log===\n"
      "dropped after missing\n"
      "===KVFILE:/b.log===\r\n"
      "line 1 error\r\n"
      "===KVFILE:inner===\n"
      "inner error\n"
      "=====\n"
      "===KVFILE:/b.log===\n";
  auto blocks = el::parseMarkedOutput(out);
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(blocks[0].path, "/a.log");
  EXPECT_TRUE(blocks[0].missing);
  EXPECT_TRUE(blocks[0].lines.empty());
  EXPECT_EQ(blocks[1].path, "/b.log");
  EXPECT_FALSE(blocks[1].missing);
  EXPECT_EQ(blocks[1].lines, (Lines{"line 1 error"}));
  // Without a token a log line that looks like a marker cannot be told from a real one, so it
  // starts a block of its own.
  EXPECT_EQ(blocks[2].path, "inner");
  // A row of equals signs alone is not a marker and stays an ordinary line.
  EXPECT_EQ(blocks[2].lines, (Lines{"inner error", "====="}));
  // A path that turns up again gets a new block and is not merged with the earlier one.
  EXPECT_EQ(blocks[3].path, "/b.log");
  // A marker with an empty path still starts a block; "===KVFILE:==" is too short.
  auto edge = el::parseMarkedOutput("===KVFILE:===\nx\n===KVFILE:==\n===KVMISSING:===\n");
  ASSERT_EQ(edge.size(), 2u);
  EXPECT_EQ(edge[0].path, "");
  EXPECT_EQ(edge[0].lines, (Lines{"x", "===KVFILE:=="}));
  EXPECT_TRUE(edge[1].missing);
}

// With a run's token only markers carrying it count; whatever a file holds
// without the token is just a line of that file.
TEST(MarkedOutput, OnlyMarkersWithTheRunsTokenCount) {
  const std::string t = el::newMarkerToken();
  ASSERT_EQ(t.size(), 32u);
  EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Tokens have to differ between runs; otherwise a log holding the output of an earlier run would
  // be split at its old markers.
  EXPECT_NE(t, el::newMarkerToken());
  auto blocks = el::parseMarkedOutput("===KVFILE-" + t + ":/a.log===\n"
                                      "===KVFILE:/fake.log===\n"
                                      "===KVFILE-0123:/guessed.log===\n"
                                      "===KVMISSING:/fake.log===\n"
                                      "error in a\n"
                                      "===KVMISSING-" + t + ":/b.log===\n",
                                      t);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].path, "/a.log");
  EXPECT_EQ(blocks[0].lines, (Lines{"===KVFILE:/fake.log===", "===KVFILE-0123:/guessed.log===",
                                    "===KVMISSING:/fake.log===", "error in a"}));
  EXPECT_EQ(blocks[1].path, "/b.log");
  EXPECT_TRUE(blocks[1].missing);
}

// Fed in pieces of any size, the reader that keeps only the selection
// gives the rows of parsing the whole output at once.
TEST(MarkedOutput, ReaderFedInPiecesMatchesTheWholeParse) {
  const std::string out =
      "noise\n===KVMISSING-t:/a.log===\n===KVFILE-t:/b.log===\r\n"
      "A error\nB error\r\nA error\nok\n  C fatal  \nA error\n2024-01-31 10:00:00 D failed\n"
      "===KVFILE:/fake===\n===KVFILE-t:/c.log===\nx exception\nx exception\n===KVFILE-t:/empty.log===\n"
      "===KVFILE-t:/last.log===\nE error without newline";
  for (bool dedupe : {true, false}) {
    for (int64_t n : {0, 1, 2, 4}) {
      el::hostResult whole;
      el::ingestFileBlocks(whole, el::parseMarkedOutput(out, "t"), n, dedupe);
      for (size_t piece : {1u, 2u, 7u, 4096u}) {
        el::markedOutputReader reader("t", n, dedupe);
        for (size_t at = 0; at < out.size(); at += piece) reader.Feed(std::string_view(out).substr(at, piece));
        el::hostResult streamed;
        reader.Finish(streamed);
        SCOPED_TRACE(std::to_string(dedupe) + " n=" + std::to_string(n) + " piece=" + std::to_string(piece));
        EXPECT_EQ(streamed.logsSeen, whole.logsSeen);
        ASSERT_EQ(streamed.rows.size(), whole.rows.size());
        for (size_t i = 0; i < whole.rows.size(); ++i) {
          EXPECT_EQ(streamed.rows[i].logFile(), whole.rows[i].logFile());
          EXPECT_EQ(streamed.rows[i].errorLine, whole.rows[i].errorLine);
          EXPECT_EQ(streamed.rows[i].timestamp(), whole.rows[i].timestamp());
          EXPECT_EQ(streamed.rows[i].count, whole.rows[i].count);
        }
      }
      EXPECT_EQ(whole.logsSeen, 4);
      EXPECT_FALSE(whole.rows.empty());
    }
  }
}

// A host that sends more than the last lines it was asked for: each file is
// judged by its last `window` lines only, and a line by its first 64 KiB.
TEST(MarkedOutput, ReaderKeepsOnlyTheWindowAndTheHeadOfLongLines) {
  std::string out = "===KVFILE-t:/a.log===\n";
  for (int i = 0; i < 1000; ++i) out += "old error " + std::to_string(i) + "\n";
  out += "A error\nB error\nA error\n===KVFILE-t:/b.log===\n";
  const std::string longLine = "fatal " + std::string(200 * 1024, 'x');
  out += longLine + "\n" + "tail " + std::string(100 * 1024, 'y') + " error";  // the word is past the cut
  for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}, out.size()}) {
    el::markedOutputReader reader("t", 0, true, 3);
    for (size_t at = 0; at < out.size(); at += piece) reader.Feed(std::string_view(out).substr(at, piece));
    el::hostResult r;
    reader.Finish(r);
    SCOPED_TRACE("piece=" + std::to_string(piece));
    EXPECT_EQ(r.logsSeen, 2);
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[0].errorLine, "B error");
    EXPECT_EQ(r.rows[1].errorLine, "A error");
    EXPECT_EQ(r.rows[1].count, 2);
    EXPECT_EQ(r.rows[2].logFile(), "/b.log");
    EXPECT_EQ(r.rows[2].errorLine, longLine.substr(0, el::markedOutputReader::kLongestLine));
  }
  // The newline that ends the output starts no line: an honest tail of
  // exactly the window is read whole.
  el::markedOutputReader honest("t", 0, true, 2);
  honest.Feed("===KVFILE-t:/c.log===\nC error\nD error\n");
  el::hostResult c;
  honest.Finish(c);
  ASSERT_EQ(c.rows.size(), 2u);
  EXPECT_EQ(c.rows[0].errorLine, "C error");

  EXPECT_EQ(el::tailWindow(100), 100);
  EXPECT_EQ(el::tailWindow(-5), 5);  // tail -n -5 is tail -n 5
  EXPECT_EQ(el::tailWindow(0), 1);
}

TEST(MarkedOutput, IngestCountsReadFilesAndAddsRows) {
  auto blocks = el::parseMarkedOutput(
      "===KVMISSING:/opt/a.log===\n"
      "===KVFILE:/opt/b.error===\n"
      "2024-01-31 10:00:00 ERROR x\n"
      "ok\n"
      "  2024-01-31 10:00:00 ERROR x  \n"
      "Jan  5 03:04:05 fatal y\n"
      "===KVFILE:/opt/empty.log===\n");
  el::hostResult deduped;
  el::ingestFileBlocks(deduped, blocks, 4, true);
  EXPECT_EQ(deduped.logsSeen, 2);
  ASSERT_EQ(deduped.rows.size(), 2u);
  EXPECT_EQ(deduped.rows[0].logFile(), "/opt/b.error");
  EXPECT_EQ(deduped.rows[0].errorLine, "2024-01-31 10:00:00 ERROR x");
  EXPECT_EQ(deduped.rows[0].timestamp(), "2024-01-31 10:00:00");
  EXPECT_EQ(deduped.rows[0].count, 2);
  EXPECT_EQ(deduped.rows[1].timestamp(), "Jan  5 03:04:05");

  el::hostResult plain;
  el::ingestFileBlocks(plain, blocks, 2, false);
  ASSERT_EQ(plain.rows.size(), 2u);
  EXPECT_EQ(plain.rows[0].errorLine, "2024-01-31 10:00:00 ERROR x");  // trimmed
  EXPECT_EQ(plain.rows[0].count, 1);
  EXPECT_EQ(plain.rows[1].errorLine, "Jan  5 03:04:05 fatal y");
}

TEST(RemoteCommands, TemplatesAndQuoting) {
  // Each file gets its own test, so an unreadable one prints a missing marker and the command goes
  // on to the next.
  EXPECT_EQ(el::buildLinuxCommand({"/a.log", "/b.error"}, 50),
            "if [ -r \"/a.log\" ]; then echo \"===KVFILE:/a.log===\"; tail -n 50 \"/a.log\"; "
            "else echo \"===KVMISSING:/a.log===\"; fi; "
            "if [ -r \"/b.error\" ]; then echo \"===KVFILE:/b.error===\"; tail -n 50 \"/b.error\"; "
            "else echo \"===KVMISSING:/b.error===\"; fi");
  EXPECT_EQ(el::buildLinuxCommand({}, 50), "");
  // File contents leave through descriptor 4, the real output, while the pipe carries only the
  // status of the last tail in each batch. The final status becomes the exit code, or 0 when no
  // file was found. 3>&1 has to precede >&4, or descriptor 3 would no longer point at the pipe. A
  // line feed in a file name turns into "?", which keeps the marker on one line.
  EXPECT_EQ(el::autoLogsCommand("/opt/.kv-tools/logs", 100),
            "{ find \"/opt/.kv-tools/logs\" -maxdepth 3 -type f \\( -name '*.log' -o -name '*.error' \\) -exec sh -c "
            "'for f do printf \"%s\\n\" \"===KVFILE:$(printf %s \"$f\" | tr \"\\n\" \"?\")===\"; tail -n 100 \"$f\"; "
            "s=$?; done; echo $s >&3' sh {} + 2>/dev/null 3>&1 >&4 | tail -n 1 | { read s; exit ${s:-0}; }; } 4>&1");
  // With a run's token every marker carries it.
  EXPECT_EQ(el::buildLinuxCommand({"/a.log"}, 5, "0f1e"),
            "if [ -r \"/a.log\" ]; then echo \"===KVFILE-0f1e:/a.log===\"; tail -n 5 \"/a.log\"; "
            "else echo \"===KVMISSING-0f1e:/a.log===\"; fi");
  EXPECT_NE(el::autoLogsCommand("/d", 5, "0f1e").find("\"===KVFILE-0f1e:$(printf"), std::string::npos);
  // Size, "bytes", date and time are the first four fields, so -k5 sorts by path, and -u lists a
  // file once when both folders lead to it. A folder that does not exist is skipped.
  EXPECT_EQ(el::listLogsCommand("/var/log/x"),
            "for d in \"/var/log/x\" /opt/.kv-tools; do [ -d \"$d\" ] && find \"$d\" -maxdepth 3 -type f \\( -name "
            "'*.log' -o -name '*.error' -o -name '*.txt' \\) -printf '%10s bytes  %TY-%Tm-%Td %TH:%TM  %p\\n' "
            "2>/dev/null; done | sort -u -k5");

  // The result is meant to stand between double quotes, which the callers add. Characters that are
  // special there get a backslash, while single quotes and blanks need none. A leading '-' gets
  // "./" in front, so that tail or find does not read the path as an option.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"/opt/logs/a b.log", "/opt/logs/a b.log"},
      {"x\"; rm -rf ~; \"", "x\\\"; rm -rf ~; \\\""},
      {"$(reboot)`id`\\", "\\$(reboot)\\`id\\`\\\\"},
      {"'single'", "'single'"},
      {"-delete", "./-delete"},
      {"a-b", "a-b"},
  };
  for (const auto& c : cases) EXPECT_EQ(el::shellQuotedPath(c.in), c.out) << c.in;

  el::collectOpts o;
  o.logFiles = {"/x.log"};
  o.tail = 7;
  o.logDir = "/d";
  EXPECT_EQ(el::collectionCommand(o), el::buildLinuxCommand({"/x.log"}, 7));
  // logFiles is still set, so this shows that autoLogs takes precedence over an explicit list.
  o.autoLogs = true;
  EXPECT_EQ(el::collectionCommand(o), el::autoLogsCommand("/d", 7));
}

// The kind decides, never the words: a time-out to a host whose name holds
// "auth" is a time-out.
TEST(ClassifySSHError, KindDecidesStatusAndDetail) {
  using K = net::FailureKind;
  // The error text is appended unchanged to a lead-in chosen by kind. Host key and protocol
  // failures share the status "unreachable" with refused connections, while a local problem such
  // as a bad key has status "error" under the same "SSH connection failed" lead-in.
  struct Case {
    K kind;
    std::string error, status, detail;
  } cases[] = {
      {K::Authentication, "ssh: unable to authenticate as u", "error", "SSH auth failed: ssh: unable to authenticate as u"},
      {K::Timeout, "ssh: connect to auth.corp.example:22: Connection timed out (timed out)", "timeout",
       "SSH operation timed out: ssh: connect to auth.corp.example:22: Connection timed out (timed out)"},
      {K::Timeout, "connect: Timeout", "timeout", "SSH operation timed out: connect: Timeout"},
      {K::Unreachable, "ssh: connect to password.example:22: Connection refused", "unreachable",
       "SSH connection failed: ssh: connect to password.example:22: Connection refused"},
      {K::HostKey, "ssh: host key verification failed for h:22", "unreachable",
       "SSH connection failed: ssh: host key verification failed for h:22"},
      {K::Protocol, "ssh: connect to permission-denied.example:22: Socket error", "unreachable",
       "SSH connection failed: ssh: connect to permission-denied.example:22: Socket error"},
      {K::LocalResource, "The private key is not valid: ssh: no key found", "error",
       "SSH connection failed: The private key is not valid: ssh: no key found"},
  };
  for (const auto& c : cases) {
    auto got = el::classifySSHError(c.kind, c.error);
    EXPECT_EQ(got.status, c.status) << c.error;
    EXPECT_EQ(got.detail, c.detail) << c.error;
  }
}
