// The command tree, session line, login and the REST plumbing, driven
// through the real binary against the stand-in appliance.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "appliance-sim/appliance.hpp"
#include "cli/harness.hpp"

namespace {

using harness::Kvctl;

// Gives each test its own appliance and its own temporary HOME, so requests, injected answers and
// session files from one test cannot reach the next. Members are built in declaration order before
// SetUp starts the server, and the destructors take both down afterwards.
class Foundation : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test talks to an appliance
  // that did not come up.
  void SetUp() override { ASSERT_GT(sim.Start(), 0); }
  sim::Options opts() { return {}; }
  sim::Appliance sim{sim::Options{}};
  Kvctl kv;
  // Read from default options, the same ones `sim` is built with, so a test that needs a login to
  // succeed sends the password the appliance expects.
  std::string pw = sim::Options{}.password;
};

// Wall clock in milliseconds since the epoch, the unit of serverTime in the session file. A steady
// clock would not do, because another process compares the value with its own idea of the time.
long long nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TEST_F(Foundation, TopLevelHelpListsTheFourteenCommandsInOrder) {
  auto r = kv.Run({});
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> order = {"login", "pellam", "eks", "utils", "discover", "setup", "start",
                                    "status", "stop", "patch", "transform", "update", "vault",
                                    "smoke-test"};
  // The search starts at the heading, so a command name in the text above it does not count.
  size_t at = r.out.find("COMMANDS:");
  ASSERT_NE(at, std::string::npos) << r.out;
  for (const auto& name : order) {
    // Each search begins where the previous name was found, which is what proves the order. The
    // newline, three blanks and closing blank tie the match to a whole name at the start of an
    // entry, so the word "start" inside a description is not taken for the command. After a miss
    // `at` stays put and the remaining names are still checked.
    size_t next = r.out.find("\n   " + name + " ", at);
    EXPECT_NE(next, std::string::npos) << name << " missing or out of order\n" << r.out;
    if (next != std::string::npos) at = next;
  }
  // No session file: the information line, and a plain description line.
  EXPECT_NE(r.err.find("INFO: Not Logged in\n"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("Not logged in"), std::string::npos);
}

TEST_F(Foundation, VersionAndHelpFlags) {
  // The short form means version at the top level only; below a subcommand `-v` is an undefined
  // flag, as the parser error test expects.
  for (const char* flag : {"--version", "-v"}) {
    auto r = kv.Run({flag});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "YELT CLI version 2.1.8\n");
  }
  auto r = kv.Run({"vault", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Vault Operations"), std::string::npos);
  auto h = kv.Run({"help", "utils"});
  EXPECT_EQ(h.status, 0);
  EXPECT_NE(h.out.find("buildVersionKV"), std::string::npos);
  EXPECT_NE(h.out.find("Build Version of korvel"), std::string::npos);
  // A group run without a subcommand prints its help.
  auto g = kv.Run({"discover", "xray"});
  EXPECT_EQ(g.status, 0);
  EXPECT_NE(g.out.find("xray operations"), std::string::npos);
}

TEST_F(Foundation, ParserErrorsExitOneWithALoggerLine) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"login", "--nope"}, "flag provided but not defined: -nope"},
      {{"utils", "buildVersionKV", "-v"}, "flag provided but not defined: -v"},
      {{"login", "--username"}, "flag needs an argument: -username"},
      {{"no-such-command"}, "No help topic for 'no-such-command'"},
  };
  for (const auto& c : cases) {
    auto r = kv.Run(c.args);
    EXPECT_EQ(r.status, 1) << c.error;
    // "YYYY/MM/DD HH:MM:SS <error>" as the last line.
    std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
    // `last` is cut after the newline before the final one: the search starts at size - 2 to step
    // over the closing newline, and with a single line npos + 1 wraps to 0, the start of the text.
    // The stamp takes 10 + 1 + 8 characters and a blank, so the message begins at index 20.
    EXPECT_EQ(last.substr(20), c.error + "\n") << r.err;
    EXPECT_EQ(last[4], '/');
    EXPECT_EQ(last[19], ' ');
  }
}

TEST_F(Foundation, SessionLineCountsDownTheHours) {
  struct Case {
    long long agoMinutes;
    // Remaining time is rounded up to whole hours. Of 43200 seconds (12 hours), 30 minutes used
    // leaves just under 11.5 and shows 12; 11 h 59 min used leaves under a minute and shows 1. At
    // 13 hours the session is slightly more than an hour past its end, and rounding up gives -1,
    // not -2.
    std::string hours;
  } cases[] = {{30, "12"}, {90, "11"}, {11 * 60 + 59, "1"}, {13 * 60, "-1"}};
  for (const auto& c : cases) {
    // The start time is taken anew for each case, so the time spent on earlier runs does not eat
    // into the remaining hours.
    kv.WriteSession("http://appliance.example", "tok", 43200, nowMs() - c.agoMinutes * 60000);
    auto r = kv.Run({"--help"});
    EXPECT_NE(r.out.find("Logged in: admin@korvel.local@http://appliance.example, session will expire in: " +
                         c.hours + " hour/s"),
              std::string::npos)
        << r.out;
    // With a session file present the "Not Logged in" information line must be gone, leaving
    // stderr empty.
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(Foundation, LoginWritesAnOwnerOnlySortedSessionFile) {
  // The server is passed with a trailing slash; the message, the stored "server" member and the
  // request target below must all come out without it.
  auto r = kv.Run({"login", "--username", "admin@korvel.local", "--password", pw, "--server",
                   sim.BaseUrl() + "/"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Login to " + sim.BaseUrl() + " successful — session valid for 12 hour(s).\n");
  auto content = kv.ReadHomeFile(".korvel/config.json");
  ASSERT_TRUE(content);
  EXPECT_EQ(content->find('\n'), std::string::npos);
  auto j = nlohmann::json::parse(*content);
  EXPECT_EQ(j["server"], sim.BaseUrl());
  EXPECT_EQ(j["token"], sim.Token());
  EXPECT_EQ(j["sessionTimeout"], 43200);
  // dump() of a parsed object writes no blanks and sorts the keys, so equality with the raw file
  // proves both at once.
  EXPECT_EQ(j.dump(), *content);  // compact, keys ascending
  struct stat st {};
  stat((kv.home() + "/.korvel").c_str(), &st);
  // The mask drops the file type bits that st_mode also carries, leaving the permission bits
  // alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  stat((kv.home() + "/.korvel/config.json").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The request: two members in order, JSON content type, no token.
  auto reqs = sim.Requests();
  // Fatal, because the lines below index the first request.
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].target, "/api/v0/auth/authenticate");
  EXPECT_EQ(reqs[0].body, R"({"email":"admin@korvel.local","password":")" + pw + "\"}");
  EXPECT_EQ(reqs[0].Header("content-type"), "application/json");
  EXPECT_EQ(reqs[0].Header("token"), "");

  // A session file that cannot be created aborts, and no success is claimed.
  Kvctl blocked;
  // A plain file takes the name the session directory needs, so creating the directory must fail.
  // This uses a second Kvctl with its own HOME, so the session written above survives for the help
  // check at the end.
  harness::WriteText(blocked.home() + "/.korvel", "a file where the directory belongs");
  auto b = blocked.Run({"login", "-u", "admin@korvel.local", "-p", pw, "-s", sim.BaseUrl()});
  // Failing to store the session exits 2 with nothing on stdout, whereas a login the server turns
  // down prints its reason and exits 0.
  EXPECT_EQ(b.status, 2);
  EXPECT_EQ(b.out, "");
  EXPECT_NE(b.err.find("refusing " + blocked.home() + "/.korvel: it is not a folder\n"), std::string::npos) << b.err;

  // Help now shows who is logged in.
  auto h = kv.Run({});
  EXPECT_NE(h.out.find("Logged in: admin@korvel.local@" + sim.BaseUrl() + ", session will expire in: 12 hour/s"),
            std::string::npos);
}

TEST_F(Foundation, SessionFileWritesWholeNumbersAsIntegers) {
  long long nowSec = nowMs() / 1000;
  // The answer mixes number spellings: a whole number with a fraction part, one with an exponent,
  // and whole and broken numbers nested in an object and an array. The time is the current second
  // followed by "e3", which makes milliseconds.
  sim.InjectFault("POST", "/api/v0/auth/authenticate", 200,
                  R"({"success":true,"token":"t","sessionTimeout":43200.0,"serverTime":)" + std::to_string(nowSec) +
                      R"(e3,"extra":{"b":2.0,"a":1.5,"c":[-3.0]}})",
                  1);
  auto r = kv.Run({"login", "-u", "a", "-p", "b", "-s", sim.BaseUrl()});
  EXPECT_EQ(r.status, 0) << r.err;
  // Whole values lose their fraction or exponent at every depth: 2.0 becomes 2, -3.0 becomes -3,
  // and the seconds with "e3" become plain milliseconds, while 1.5 stays. The "server" member is
  // not in the answer; login adds it.
  EXPECT_EQ(*kv.ReadHomeFile(".korvel/config.json"),
            R"({"extra":{"a":1.5,"b":2,"c":[-3]},"server":")" + sim.BaseUrl() + R"(","serverTime":)" +
                std::to_string(nowSec * 1000) + R"(,"sessionTimeout":43200,"success":true,"token":"t"})");
  // Reads the file back through the binary. Cutting serverTime to a whole second makes the session
  // at most a second older, which rounding up still shows as 12 hours.
  EXPECT_NE(kv.Run({}).out.find(sim.BaseUrl() + ", session will expire in: 12 hour/s"), std::string::npos);
}

TEST_F(Foundation, LoginKeepsAnAnswerWithANumberBeyondDoubleRange) {
  // Both 1e400 and -1E+999 are valid JSON but exceed what a double can hold, one as a direct
  // member and one inside an array.
  sim.InjectFault("POST", "/api/v0/auth/authenticate", 200,
                  R"({"success":true,"token":"t","sessionTimeout":43200,"quota":1e400,"limits":[2,-1E+999]})", 1);
  auto r = kv.Run({"login", "-u", "a", "-p", "b", "-s", sim.BaseUrl()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Login to " + sim.BaseUrl() + " successful — session valid for 12 hour(s).\n");
  // Only the numbers that do not fit turn into null; their neighbours, such as the 2 in the array,
  // are kept.
  EXPECT_EQ(*kv.ReadHomeFile(".korvel/config.json"),
            R"({"limits":[2,null],"quota":null,"server":")" + sim.BaseUrl() +
                R"(","sessionTimeout":43200,"success":true,"token":"t"})");
  // A session file holding nulls must still serve a later command, which sends the token stored in
  // it.
  EXPECT_EQ(kv.Run({"vault", "list"}).status, 0);
  EXPECT_EQ(sim.Requests().back().Header("token"), "t");
}

TEST_F(Foundation, LoginCredentialSourcesAndRefusals) {
  std::string server = sim.BaseUrl();
  // The first three cases each supply one more value and so pin the order of the checks: username,
  // password, server. The next shows KV_PASSWORD winning over a --secret flag. After it, an empty
  // KV_PASSWORD counts as absent and KV_SECRET is sent with its blanks untouched. The last takes a
  // long flag with a single dash and the other values from the environment.
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string out;
    std::string sentPassword;  // empty: nothing must be sent
  } cases[] = {
      {{"login"}, {}, "Invalid usage. Please supply a username (--username or KV_USERNAME).\n", ""},
      {{"login", "-u", "admin@korvel.local"}, {}, "Invalid usage. Please supply a password (--password or KV_PASSWORD).\n", ""},
      {{"login", "-u", "admin@korvel.local", "-p", "x"}, {}, "Invalid usage. Please supply the YELT server URL (--server or KV_SERVER).\n", ""},
      {{"utils", "login", "-u", "admin@korvel.local", "--secret", "wrong", "-s", server},
       {{"KV_PASSWORD", pw}}, "Login to " + server + " successful — session valid for 12 hour(s).\n", pw},
      {{"login", "-u", "admin@korvel.local", "-s", server}, {{"KV_PASSWORD", ""}, {"KV_SECRET", "  blanks  "}},
       "Login failed: Invalid email or password\n", "  blanks  "},
      {{"login", "-password", "wrong"}, {{"KV_USERNAME", "admin@korvel.local"}, {"KV_SERVER", server + "//"}},
       "Login failed: not found\n", "wrong"},
  };
  for (const auto& c : cases) {
    // The log is emptied for each case, so the count below belongs to this run alone.
    sim.ClearRequests();
    auto r = kv.Run(c.args, c.env);
    // Refusals, rejected credentials and success all exit 0 here; only the text on stdout tells
    // them apart.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    auto reqs = sim.Requests();
    if (c.sentPassword.empty()) {
      EXPECT_TRUE(reqs.empty());
    } else {
      ASSERT_EQ(reqs.size(), 1u);
      EXPECT_EQ(nlohmann::json::parse(reqs[0].body)["password"], c.sentPassword);
    }
  }
  // The double slash survives: one "/" trimmed, one kept before the path.
  EXPECT_EQ(sim.Requests().back().target, "//api/v0/auth/authenticate");
}

TEST_F(Foundation, FailedLoginLeavesTheSessionAlone) {
  kv.WriteSession("http://old.example", "old-token");
  // The exact bytes are kept, so a rewrite with equal content but another layout would be noticed
  // too.
  std::string before = *kv.ReadHomeFile(".korvel/config.json");
  // Status 200 alone does not make a login: a body that is not JSON ends in the general failure
  // message.
  sim.InjectFault("POST", "/api/v0/auth/authenticate", 200, "<html>not json</html>");
  auto r = kv.Run({"login", "-u", "a", "-p", "b", "-s", sim.BaseUrl()});
  EXPECT_EQ(r.out, "Login failed: authentication failed\n");
  EXPECT_EQ(*kv.ReadHomeFile(".korvel/config.json"), before);

  auto unreachable = kv.Run({"login", "-u", "a", "-p", "b", "-s", "http://127.0.0.1:1"});
  EXPECT_EQ(unreachable.status, 0);
  EXPECT_EQ(unreachable.out, "http://127.0.0.1:1 url is invalid.\n");
  // No usable scheme or host is a failed request; text that is no URL at all aborts.
  for (std::string server : {"appliance.example", "http://:8080"}) {
    auto bad = kv.Run({"login", "-u", "a", "-p", "b", "-s", server});
    EXPECT_EQ(bad.status, 0) << server;
    EXPECT_EQ(bad.out, server + " url is invalid.\n");
  }
  // An answer whose body breaks off is a read failure: abort, not "url is invalid".
  sim.Post("/cut/api/v0/auth/authenticate", [](const httplib::Request&, httplib::Response& res) {
    // The response announces 1000 bytes, delivers the first 16 and then returns false at offset
    // 16, which makes the server drop the connection. The client is left with valid headers and a
    // body that is too short.
    res.set_content_provider(1000, "application/json", [](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset == 0) sink.write("{\"success\":true,", 16);
      return offset == 0;
    });
  });
  auto cut = kv.Run({"login", "-u", "a", "-p", "b", "-s", sim.BaseUrl() + "/cut"});
  // Exit 2 sets a broken answer apart from an unreachable server, which exits 0 with a message on
  // stdout.
  EXPECT_EQ(cut.status, 2);
  EXPECT_EQ(cut.out, "");
  EXPECT_NE(cut.err.find("Post \"" + sim.BaseUrl() + "/cut/api/v0/auth/authenticate\": "), std::string::npos)
      << cut.err;
  // The first has a port that is not a number. In the second, once the path is appended, "%" is
  // followed by "/a", which is no hexadecimal escape. Both fail while the URL is parsed, before a
  // connection is tried.
  for (std::string server : {"http://host:port", "http://127.0.0.1:1/100%"}) {
    auto unparsable = kv.Run({"login", "-u", "a", "-p", "b", "-s", server});
    EXPECT_EQ(unparsable.status, 2) << server;
    EXPECT_EQ(unparsable.out, "");
    EXPECT_NE(unparsable.err.find("parse \"" + server + "/api/v0/auth/authenticate\": "), std::string::npos)
        << unparsable.err;
  }
  // Compared once at the end, so it covers every failed login above.
  EXPECT_EQ(*kv.ReadHomeFile(".korvel/config.json"), before);
}

TEST_F(Foundation, PromptedPasswordIsTrimmedAndBlankIsRefused) {
  // Prompting needs a terminal; without one the operator is told to pass it.
  auto r = kv.Run({"login", "-u", "a", "-s", sim.BaseUrl()}, {}, std::string("secret\n"));
  // The piped "secret" is ignored: input that does not come from a terminal is not read as a
  // password.
  EXPECT_EQ(r.out, "Invalid usage. Please supply a password (--password or KV_PASSWORD).\n");

  auto ok = kv.RunOnTerminal({"login", "-u", "admin@korvel.local", "-s", sim.BaseUrl()}, "Enter password: ",
                             "  " + pw + " \n");
  EXPECT_EQ(ok.status, 0);
  // The terminal turns the program's "\n" into "\r\n". Finding the line break directly after the
  // prompt shows that neither the password nor its blanks were echoed.
  EXPECT_NE(ok.out.find("Enter password: \r\nLogin to " + sim.BaseUrl() + " successful"), std::string::npos) << ok.out;
  EXPECT_EQ(ok.out.find(pw), std::string::npos) << "the password was echoed";
  // The blanks typed around the password are gone from the request, unlike those of a password
  // taken from the environment.
  EXPECT_EQ(nlohmann::json::parse(sim.Requests().back().body)["password"], pw);

  auto blank = kv.RunOnTerminal({"login", "-u", "admin@korvel.local", "-s", sim.BaseUrl()}, "Enter password: ",
                                "    \n");
  // The message is looked for in `out` because a terminal run merges stdout and stderr there.
  EXPECT_NE(blank.out.find("Invalid usage. Password cannot be empty."), std::string::npos) << blank.out;
}

TEST_F(Foundation, BuildVersionPrintsTheReindentedTags) {
  auto none = kv.Run({"utils", "buildVersionKV"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("ERROR: Not Logged in open " + kv.home() + "/.korvel/config.json: no such file or directory\n"),
            std::string::npos)
      << none.err;

  kv.WriteSession(sim.BaseUrl(), sim.Token());
  auto r = kv.Run({"utils", "buildVersionKV"});
  EXPECT_EQ(r.status, 0) << r.err;
  // These 28 characters cover the opening of the object up to "data". They also show that members
  // keep the order of the answer, since sorted keys would put "data" before "status".
  EXPECT_EQ(r.out.substr(0, 28), "{\n  \"status\": true,\n  \"data\"");
  EXPECT_NE(r.out.back(), '\n');
  auto reqs = sim.Requests();
  // The run without a session sent nothing, so only the second run appears in the log.
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].Header("token"), sim.Token());
  EXPECT_EQ(reqs[0].Header("content-type"), "application/json");

  // A body that is not JSON is kept as compose.yaml in the working directory.
  sim.InjectFault("GET", "/api/v0/auth/services/tags", 200, "services:\n  web: {}\n", 1);
  auto y = kv.Run({"utils", "buildVersionKV"});
  EXPECT_EQ(y.out, "compose.yaml file is generated\n");
  // Runs start in HOME when no other directory is set, which is why the generated file is read
  // from there.
  EXPECT_EQ(*kv.ReadHomeFile("compose.yaml"), "services:\n  web: {}\n");

  // A rejected token is just another body.
  kv.WriteSession(sim.BaseUrl(), "stale");
  auto stale = kv.Run({"utils", "buildVersionKV"});
  // The command judges the transport, not the content: an answer that reports failure is printed
  // like any other and exits 0.
  EXPECT_EQ(stale.status, 0);
  EXPECT_NE(stale.out.find("\"status\": false"), std::string::npos);
}

// The same unreachable address that login reports on stdout with exit 0 makes a command with a
// session exit 2, with the method and full URL on stderr.
TEST_F(Foundation, TransportFailureExitsTwo) {
  kv.WriteSession("http://127.0.0.1:1", "tok");
  auto r = kv.Run({"utils", "buildVersionKV"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Get \"http://127.0.0.1:1/api/v0/auth/services/tags\": "), std::string::npos) << r.err;
}

TEST(FoundationTls, SelfSignedIsRefusedUnlessVerificationIsOff) {
  Kvctl kv;
  auto tlsFiles = harness::MakeCertificate(kv.home());
  // Fatal, since the paths are dereferenced next; the result is empty when openssl fails.
  ASSERT_TRUE(tlsFiles);
  sim::Options o;
  o.certFile = tlsFiles->cert;
  o.keyFile = tlsFiles->key;
  sim::Appliance tls(o);
  ASSERT_GT(tls.Start(), 0);
  ASSERT_EQ(tls.BaseUrl().substr(0, 8), "https://");
  auto refused = kv.Run({"login", "-u", o.user, "-p", o.password, "-s", tls.BaseUrl()});
  // Login reports a refused certificate just like a server that cannot be reached.
  EXPECT_EQ(refused.out, tls.BaseUrl() + " url is invalid.\n");
  // Written by hand because the refused login stored nothing; without it the next command would
  // stop at the missing session and exit 1 instead of 2.
  kv.WriteSession(tls.BaseUrl(), tls.Token());
  EXPECT_EQ(kv.Run({"utils", "buildVersionKV"}).status, 2);

  // The variable is handed to this one run and does not persist, so the next command has to set it
  // again.
  auto ok = kv.Run({"login", "-u", o.user, "-p", o.password, "-s", tls.BaseUrl()}, {{"KV_TLS_VERIFY", "false"}});
  EXPECT_EQ(ok.out, "Login to " + tls.BaseUrl() + " successful — session valid for 12 hour(s).\n");
  EXPECT_EQ(kv.Run({"utils", "buildVersionKV"}, {{"KV_TLS_VERIFY", "false"}}).status, 0);
}

}  // namespace

namespace {

TEST_F(Foundation, OddAnswersNeverCrash) {
  kv.WriteSession(sim.BaseUrl(), sim.Token());
  std::string big = "[";
  // Each item is 19 characters in quotes plus a comma, 22 in all except for the first, so the body
  // is 22 * 1000000 - 1 + 2 = 22000001 characters.
  for (int i = 0; i < 1000000; ++i) big += i ? ",\"0123456789abcdefghi\"" : "\"0123456789abcdefghi\"";
  big += "]";
  ASSERT_GT(big.size(), 20u * 1000 * 1000);
  struct Case {
    std::string body, out;
    // An empty string means an empty file was written, nullopt that none was. The empty body gives
    // the former, the body with bytes that are not UTF-8 the latter, as it is printed with those
    // bytes unchanged.
    std::optional<std::string> composeFile;
  } cases[] = {
      {"", "compose.yaml file is generated\n", ""},
      {"{\"tag\":\"\xff\xfe\"}", "{\n  \"tag\": \"\xff\xfe\"\n}", std::nullopt},
      {"{\"truncated\":", "compose.yaml file is generated\n", "{\"truncated\":"},
  };
  for (const auto& c : cases) {
    // Removes the file of the previous case, which would otherwise pass for output of this one.
    std::filesystem::remove(kv.home() + "/compose.yaml");
    sim.InjectFault("GET", "/api/v0/auth/services/tags", 200, c.body, 1);
    auto r = kv.Run({"utils", "buildVersionKV"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(kv.ReadHomeFile("compose.yaml"), c.composeFile);
  }
  sim.InjectFault("GET", "/api/v0/auth/services/tags", 200, big, 1);
  auto r = kv.Run({"utils", "buildVersionKV"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.size(), big.size() + 1000000 * 3 + 1);  // a newline and two blanks per item, one closing newline

  const std::string failed = "Login failed: authentication failed\n";
  auto valid = [&](const char* hours) { return "Login to " + sim.BaseUrl() + " successful — session valid for " + hours + " hour(s).\n"; };
  // Login cuts the timeout to whole hours, while the help screen rounds up: 5399 / 3600 gives 1
  // and 3599 gives 0. A timeout that is no usable number counts as 0 but does not undo the login.
  // Only a real true in "success" counts, so "yes" and 1e400 both fail, and an empty message falls
  // back to the general text.
  struct LoginCase {
    std::string answer, out;
  } logins[] = {
      {"", failed},
      {"[]", failed},
      {"{\"success\":\"yes\"}", failed},
      {"{\"success\":false,\"message\":\"\"}", failed},
      {"{\"success\":true,\"sessionTimeout\":\"12h\"}", valid("0")},
      {"{\"success\":true,\"sessionTimeout\":5399}", valid("1")},
      {"{\"success\":true,\"sessionTimeout\":3599}", valid("0")},
      // A number no double holds loses its member only.
      {"{\"success\":true,\"sessionTimeout\":7200,\"quota\":1e400}", valid("2")},
      {"{\"success\":true,\"sessionTimeout\":1e400}", valid("0")},
      {"{\"success\":1e400,\"message\":\"m\"}", "Login failed: m\n"},
  };
  for (const auto& c : logins) {
    // Each answer is injected for one request, so every row meets its own answer.
    sim.InjectFault("POST", "/api/v0/auth/authenticate", 200, c.answer, 1);
    auto login = kv.Run({"login", "-u", "a", "-p", "b", "-s", sim.BaseUrl()});
    EXPECT_EQ(login.status, 0) << c.answer;
    EXPECT_EQ(login.out, c.out) << c.answer;
  }
  // A session file that is not JSON: the description line is built from empty fields.
  harness::WriteText(kv.home() + "/.korvel/config.json", "not json");
  auto help = kv.Run({});
  EXPECT_EQ(help.status, 0);
  // With no start time or timeout to read, the expiry lies far in the past and the hours are
  // negative. The figure depends on the clock, so the match ends at the minus sign.
  EXPECT_NE(help.out.find("Logged in: @, session will expire in: -"), std::string::npos);
}

}  // namespace
