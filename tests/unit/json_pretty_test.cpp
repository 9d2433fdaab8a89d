/*
 * Checks the JSON re-indenter, which lays out text with two blanks per level and validates it on
 * the way. The tests compare exact output for valid input, require an error and empty text for
 * anything else, and then try extreme depth and size.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/json_pretty.hpp"

using core::Prettyprint;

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
  std::string deep = std::string(2000, '[') + std::string(2000, ']');
  EXPECT_TRUE(Prettyprint(deep).ok());
  // Five million open brackets must end in an ordinary error, not in an exhausted call stack.
  std::string unbalanced = std::string(5000000, '[');
  EXPECT_FALSE(Prettyprint(unbalanced).ok());
  std::string big = "[";
  for (int i = 0; i < 2000000; ++i) big += i ? ",\"abcdefgh\"" : "\"abcdefgh\"";
  big += "]";
  auto r = Prettyprint(big);
  ASSERT_TRUE(r.ok());
  // The first 16 characters cover the bracket, a newline, the indent, one item, its comma and the
  // next newline.
  EXPECT_EQ(r.text.substr(0, 16), "[\n  \"abcdefgh\",\n");
}
