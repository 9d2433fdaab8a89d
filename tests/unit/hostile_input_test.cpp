// Peer-supplied data at its worst: deep nesting, bytes that are not UTF-8,
// clock values at the ends of their range.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "commands/utils/about.hpp"
#include "core/json_util.hpp"

namespace {

TEST(EncodeDeep, WritesWhatTheLibraryWrites) {
  const char* texts[] = {
      R"({})", R"([])", R"(null)", R"("x")", R"(-1.5e300)",
      R"({"b":[1,{"c":[]},{}],"a":"\u00e9\n\"","z":{"y":{"x":null}}})",
      R"([[],[[]],[{"k":[true,false]}]])",
  };
  for (const char* text : texts) {
    core::json v = core::json::parse(text);
    EXPECT_EQ(core::EncodeDeep(v), v.dump()) << text;
  }
  core::json bad = std::string("a\xff" "b");
  EXPECT_EQ(core::EncodeDeep(bad), "\"a\xEF\xBF\xBD" "b\"");
}

TEST(EncodeDeep, HandlesNestingTheCallStackCouldNot) {
  const size_t depth = 1000000;
  std::string text = std::string(depth, '[') + "{\"k\":1}" + std::string(depth, ']');
  core::json v = core::ParseJson(text);
  ASSERT_FALSE(v.is_discarded());
  EXPECT_EQ(core::EncodeDeep(v), text);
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
    core::json j = core::ParseJson(c.text);
    ASSERT_TRUE(j.is_object()) << c.text;
    EXPECT_EQ(core::GetString(j, "a"), c.value) << c.text;
  }
  for (const char* notJson : {"{\"a\":\"\xff\"", "\xff", "<html>\xe9</html>"}) {
    EXPECT_TRUE(core::ParseJson(notJson).is_discarded()) << notJson;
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
    core::Headers h;
    h.email = "e";
    h.server = "s";
    h.serverTime = c.serverTime;
    h.sessionTimeout = c.sessionTimeout;
    EXPECT_EQ(utils::SessionLine(h, c.now), "Logged in: e@s, session will expire in: " + c.hours + " hour/s")
        << c.serverTime << " " << c.sessionTimeout << " " << c.now;
  }
}

}  // namespace
