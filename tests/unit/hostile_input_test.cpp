// Peer-supplied data at its worst: deep nesting, bytes that are not UTF-8,
// clock values at the ends of their range.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "commands/utils/about.hpp"
#include "base/columns.hpp"
#include "base/json_record.hpp"
#include "base/json_util.hpp"
#include "base/peer_text.hpp"
#include "base/table.hpp"
#include "commands/discover/offline/result_name.hpp"

namespace {

TEST(EncodeDeep, WritesWhatTheLibraryWrites) {
  const char* texts[] = {
      R"({})", R"([])", R"(null)", R"("x")", R"(-1.5e300)",
      R"({"b":[1,{"c":[]},{}],"a":"\u00e9\n\"","z":{"y":{"x":null}}})",
      R"([[],[[]],[{"k":[true,false]}]])",
  };
  for (const char* text : texts) {
    base::json v = base::json::parse(text);
    EXPECT_EQ(base::EncodeDeep(v), v.dump()) << text;
  }
  base::json bad = std::string("a\xff" "b");
  EXPECT_EQ(base::EncodeDeep(bad), "\"a\xEF\xBF\xBD" "b\"");
}

TEST(EncodeDeep, HandlesNestingTheCallStackCouldNot) {
  const size_t depth = 1000000;
  std::string text = std::string(depth, '[') + "{\"k\":1}" + std::string(depth, ']');
  // The library's own reader: ours stops far sooner.
  base::json v = base::json::parse(text, nullptr, false);
  ASSERT_FALSE(v.is_discarded());
  EXPECT_EQ(base::EncodeDeep(v), text);
}

TEST(ParseJson, ReadsBytesThatAreNotUtf8AsReplacementCharacters) {
  struct Case {
    std::string text;
    std::string value;  // of member "a"
  } cases[] = {
      {"{\"a\":\"x\xffy\"}", "x\xEF\xBF\xBDy"},
      {"{\"a\":\"\xc3\"}", "\xEF\xBF\xBD"},                                   // cut short
      {"{\"a\":\"\xc0\xaf\"}", "\xEF\xBF\xBD\xEF\xBF\xBD"},                   // overlong
      {"{\"a\":\"\xed\xa0\x80\"}", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},   // a surrogate
      {"{\"a\":\"\xf4\x90\x80\x80\"}", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
      {"{\"a\":\"\xe2\x82\xac \xf0\x9f\x98\x80\"}", "\xe2\x82\xac \xf0\x9f\x98\x80"},  // well formed stays
  };
  for (const auto& c : cases) {
    base::json j = base::ParseJson(c.text);
    ASSERT_TRUE(j.is_object()) << c.text;
    EXPECT_EQ(base::Record(j).Text("a"), c.value) << c.text;
  }
  for (const char* notJson : {"{\"a\":\"\xff\"", "\xff", "<html>\xe9</html>"}) {
    EXPECT_TRUE(base::ParseJson(notJson).is_discarded()) << notJson;
  }
}

TEST(SessionLine, ClockValuesAtTheEndsOfTheirRangeDoNotOverflow) {
  const int64_t min = std::numeric_limits<int64_t>::min(), max = std::numeric_limits<int64_t>::max();
  struct Case {
    int64_t serverTime, sessionTimeout, now;
    std::string hours;
  } cases[] = {
      {min, 43200, 0, "-2562047788003"},
      {max, 43200, 0, "2562047788027"},
      {0, max, max, "2559485740227200"},
      {max, min, min, "-2556923692439185"},
  };
  for (const auto& c : cases) {
    appliance_api::Headers h;
    h.email = "e";
    h.server = "s";
    h.serverTime = c.serverTime;
    h.sessionTimeout = c.sessionTimeout;
    EXPECT_EQ(utils::SessionLine(h, c.now), "Logged in: e@s, session will expire in: " + c.hours + " hour/s")
        << c.serverTime << " " << c.sessionTimeout << " " << c.now;
  }
}

// Control characters from peers are shown, never acted on; text that is
// not a control (UTF-8 or not) is kept byte for byte.
// The help's description line shows what the appliance called the user;
// an escape sequence there must not act on the terminal.
TEST(SessionLine, PeerTextIsShownVisibly) {
  appliance_api::Headers h;
  h.email = "me\x1b]0;owned\x07";
  h.server = "https://kv\x1b[2J";
  h.sessionTimeout = 7200;
  EXPECT_EQ(utils::SessionLine(h, 0), "Logged in: me^[]0;owned^G@https://kv^[[2J, session will expire in: 2 hour/s");
}

TEST(VisibleText, ShowsControlsInCaretForm) {
  struct Case {
    std::string text, shown;
    bool controls;
  } cases[] = {
      {"plain text", "plain text", false},
      {"\x1b]0;owned\x07", "^[]0;owned^G", true},
      {"clear\x1b[2J", "clear^[[2J", true},
      {std::string("nul\0x", 5), "nul^@x", true},
      {"del\x7f", "del^?", true},
      {"cr\rlf", "cr^Mlf", true},
      {"tab\tand\nnewline", "tab\tand\nnewline", true},
      {"csi \xc2\x9b" "31m", "csi M-^[31m", true},
      {"stray \x9b" "2J", "stray M-^[2J", true},
      {"nel \xc2\x85", "nel M-^E", true},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0", false},
      {"bad \xff\xfe \xe2\x82\xac", "bad \xff\xfe \xe2\x82\xac", false},
      // A byte 0x80-0x9F outside a whole UTF-8 sequence is a C1 control to an 8-bit terminal.
      {"cut \xe2\x82", "cut \xe2M-^B", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::VisibleText(c.text), c.shown) << c.text;
    EXPECT_EQ(base::HasControlChars(c.text), c.controls) << c.text;
  }
  std::string table = base::RenderTable({"alias"}, {{"web\x1b]0;owned\x07"}});
  EXPECT_EQ(table.find('\x1b'), std::string::npos) << table;
  EXPECT_NE(table.find("| web^[]0;owned^G |"), std::string::npos) << table;
  std::string columns = base::AlignColumns({{"web\x1b[2J", "x"}, {"db", "y"}}, 2);
  EXPECT_EQ(columns, "web^[[2J  x\ndb        y\n");
}

// JSON text keeps being JSON of the same value: the controls JSON may carry
// raw become \u escapes, the same ones VisibleText shows.
TEST(VisibleJson, EscapesWhatJsonLeavesRaw) {
  struct Case {
    std::string json, shown;
  } cases[] = {
      {R"(["plain","caf\u00e9"])", R"(["plain","caf\u00e9"])"},
      {"[\"del\x7f\"]", R"(["del\u007f"])"},
      {"[\"csi \xc2\x9b"
       "31m\",\"nel\xc2\x85\"]",
       R"(["csi \u009b31m","nel\u0085"])"},
      {"[\"stray \x9b\"]", R"(["stray \u009b"])"},
      {"[\"caf\xc3\xa9 \xe2\x82\xac \xc2\xa0 \xf0\x9f\x98\x80\"]",
       "[\"caf\xc3\xa9 \xe2\x82\xac \xc2\xa0 \xf0\x9f\x98\x80\"]"},
  };
  for (const auto& c : cases) EXPECT_EQ(base::VisibleJson(c.json), c.shown) << c.json;
}

// A name passes when it starts with "result-", ends with the wanted suffix and has something in
// between. "result-.tar.gz" fails for its empty middle, and a slash, backslash or control
// character (a C1 one in UTF-8 included) fails anywhere.
TEST(ResultNames, OnlyPlainResultNamesPass) {
  struct Case {
    std::string name, suffix;
    bool ok;
  } cases[] = {
      {"result-h1-20240101.tar.gz", ".tar.gz", true},
      {"result-winhost.zip", ".zip", true},
      {"result-with blank.zip", ".zip", true},
      {".bashrc", ".tar.gz", false},
      {"result-x.zip", ".tar.gz", false},
      {"result-.tar.gz", ".tar.gz", false},
      {"notes-result-x.tar.gz", ".tar.gz", false},
      {"result-a/../../x.tar.gz", ".tar.gz", false},
      {"result-a\\x.zip", ".zip", false},
      {"result-\x1b[2J.tar.gz", ".tar.gz", false},
      {"result-\nx.tar.gz", ".tar.gz", false},
      {"result-\xc2\x9bx.zip", ".zip", false},
  };
  for (const auto& c : cases) {
    // resultNameProblem returns a description of what is wrong, so an empty string means the name
    // is accepted.
    EXPECT_EQ(discover::offline::resultNameProblem(c.name, c.suffix).empty(), c.ok) << c.name;
  }
}

}  // namespace
