#include <gtest/gtest.h>

#include <string>

#include "base/json_depth.hpp"
#include "base/json_pretty.hpp"

using base::Prettyprint;

TEST(Prettyprint, KeepsTokensVerbatimAndEmptyContainersCompact) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {R"({"a":[],"b":{}})", "{\n  \"a\": [],\n  \"b\": {}\n}"},
      {"  \n{\"n\":1.50e+3,\"s\":\"\\u00e9\\n\\\"x\\\"\"}\n", "{\n  \"n\": 1.50e+3,\n  \"s\": \"\\u00e9\\n\\\"x\\\"\"\n}\n"},
      {R"([1,[2,{"k":null}],true])", "[\n  1,\n  [\n    2,\n    {\n      \"k\": null\n    }\n  ],\n  true\n]"},
      {"\"plain\"  \t", "\"plain\"  \t"},
      {"-0", "-0"},
      {"{ \"a\" : [ ] , \"b\" : { } }", "{\n  \"a\": [],\n  \"b\": {}\n}"},
      // Bytes that are not UTF-8 pass through untouched.
      {"{\"x\":\"\xff\xfe\"}", "{\n  \"x\": \"\xff\xfe\"\n}"},
  };
  for (const auto& c : cases) {
    auto r = Prettyprint(c.in);
    EXPECT_TRUE(r.ok()) << c.in << ": " << r.error;
    EXPECT_EQ(r.text, c.out) << c.in;
  }
}

TEST(Prettyprint, RejectsAnythingThatIsNotOneJsonValue) {
  for (std::string bad : {"", "   ", "<html></html>", "{\"a\":1} {}", "{\"a\":}", "[1,]", "01", "1.",
                          "\"unterminated", "{\"a\" 1}", "tru", "[1 2]", "\"bad\\escape\"", "\"\x01\"",
                          "{\"a\":1,}", "nul"}) {
    auto r = Prettyprint(bad);
    EXPECT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.text, "") << bad;
  }
}

TEST(Prettyprint, SurvivesDeepNestingAndLargeBodies) {
  // Output grows with the square of the depth: past the one limit of every
  // JSON reader, the text is no JSON at all.
  auto nested = [](size_t depth, const std::string& open, const std::string& close, const std::string& inner = "1") {
    std::string s;
    for (size_t i = 0; i < depth; ++i) s += open;
    s += inner;
    for (size_t i = 0; i < depth; ++i) s += close;
    return s;
  };
  const size_t max = base::kJsonMaxDepth;
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {nested(max, "[", "]"), true},
      {nested(max + 1, "[", "]"), false},
      {nested(max, "{\"k\":", "}"), true},
      {nested(max + 1, "{\"k\":", "}"), false},
      {nested(max / 2, "[{\"a\":1,\"b\":", "}]"), true},
      // An empty container is a level too.
      {nested(max - 1, "[", "]", "[]"), true},
      {nested(max, "[", "]", "[]"), false},
      {nested(max / 2, "[{\"a\":1,\"b\":", "}]", "{}"), false},
  };
  for (const auto& c : cases) {
    auto r = Prettyprint(c.text);
    EXPECT_EQ(r.ok(), c.ok) << c.text.substr(0, 40) << " " << c.text.size();
    if (!c.ok) {
      EXPECT_EQ(r.error, base::JsonTooDeepReason());
      EXPECT_EQ(r.text, "");
    }
    EXPECT_EQ(base::JsonNestsTooDeep(c.text), !c.ok) << c.text.substr(0, 40);
  }
  // Brackets inside strings do not nest.
  std::string inString = "[\"" + std::string(5000, '[') + "\"]";
  EXPECT_TRUE(Prettyprint(inString).ok());
  // The hostile answer seen: 40 KB of '[' once printed 800 MB.
  std::string deep = std::string(20000, '[') + std::string(20000, ']');
  EXPECT_EQ(Prettyprint(deep).error, base::JsonTooDeepReason());
  std::string unbalanced = std::string(5000000, '[');
  EXPECT_FALSE(Prettyprint(unbalanced).ok());
  std::string big = "[";
  for (int i = 0; i < 2000000; ++i) big += i ? ",\"abcdefgh\"" : "\"abcdefgh\"";
  big += "]";
  auto r = Prettyprint(big);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.text.substr(0, 16), "[\n  \"abcdefgh\",\n");
}

// Re-indented answers are printed: DEL and C1 controls in strings come out
// as JSON escapes (the value is unchanged), everything else as it was.
TEST(Prettyprint, ControlsThatJsonLeavesRawAreEscaped) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"[\"a\x7f\"]", "[\n  \"a\\u007f\"\n]"},
      {"{\"\xc2\x9b" "2J\":\"x\xc2\x85y\"}", "{\n  \"\\u009b2J\": \"x\\u0085y\"\n}"},
      // Escapes already there, and printable characters around C1's lead byte, stay.
      {"[\"\\u001b]0;t\\u0007\",\"\xc2\xa0\xc3\xa9\xe2\x82\xac\"]",
       "[\n  \"\\u001b]0;t\\u0007\",\n  \"\xc2\xa0\xc3\xa9\xe2\x82\xac\"\n]"},
  };
  for (const auto& c : cases) {
    auto r = Prettyprint(c.in);
    ASSERT_TRUE(r.ok()) << c.in << r.error;
    EXPECT_EQ(r.text, c.out) << c.in;
    EXPECT_EQ(Prettyprint(r.text).text, r.text) << c.in;
  }
}
