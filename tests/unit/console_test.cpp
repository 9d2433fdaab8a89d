#include <gtest/gtest.h>

#include <cstdlib>

#include "base/console.hpp"
#include "base/exit.hpp"
#include "base/format.hpp"

using base::LogMessage;

// Parts are joined with one space, then brackets of either kind are stripped from both ends,
// however many there are: "[x]" and "y" join to "[x] y" and give "x] y", and "] [" leaves just the
// space.
TEST(LogMessage, JoinsAndStripsOuterBrackets) {
  struct Case {
    std::vector<std::string> in;
    std::string out;
  } cases[] = {
      {{"[x]", "y"}, "x] y"},
      {{}, ""},
      {{"[[a]]"}, "a"},
      {{"a", "[b]", "c"}, "a [b] c"},
      {{"]", "["}, " "},
      {{"Not Logged in", "open x: denied"}, "Not Logged in open x: denied"},
  };
  for (const auto& c : cases) EXPECT_EQ(LogMessage(c.in), c.out);
}

class LogSwitches : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv("KV_IN_AUTOMATION");
    unsetenv("KV_DEBUG");
  }
  // Returns {stdout, stderr}. Both captures have to end here, because gtest allows only one active
  // capture per stream.
  std::pair<std::string, std::string> capture(void (*fn)(const std::vector<std::string>&)) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    fn({"[hello]"});
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    return {out, testing::internal::GetCapturedStderr()};
  }
};

TEST_F(LogSwitches, AutomationAndDebugAreExactlyLowerCaseTrue) {
  setenv("KV_IN_AUTOMATION", "TRUE", 1);
  auto [o1, e1] = capture(base::PrintLog);
  EXPECT_EQ(e1.substr(20), "INFO: hello\n");
  EXPECT_EQ(capture(base::PrintOutput).first, "");

  setenv("KV_IN_AUTOMATION", "true", 1);
  EXPECT_EQ(capture(base::PrintLog).second, "");
  EXPECT_EQ(capture(base::PrintOutput).first, "OUTPUT: hello");
  setenv("KV_DEBUG", "true", 1);
  EXPECT_EQ(capture(base::PrintDebugLog).second, "");

  unsetenv("KV_IN_AUTOMATION");
  EXPECT_EQ(capture(base::PrintDebugLog).second.substr(20), "DEBUG: hello\n");
  unsetenv("KV_DEBUG");
  EXPECT_EQ(capture(base::PrintDebugLog).second, "");
}

TEST_F(LogSwitches, ErrorLogEndsWithStatusOne) {
  testing::internal::CaptureStderr();
  try {
    base::PrintErrorLog({"boom\n"});
    FAIL() << "PrintErrorLog returned";
  } catch (const base::Exit& e) {
    EXPECT_EQ(e.kind, base::OutcomeKind::Failure);
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.substr(20), "ERROR: boom\n");  // no second newline
  EXPECT_EQ(err[4], '/');
}

TEST(Format, QuoteAndDuration) {
  EXPECT_EQ(base::Quote("a \"b\"\\\n\t\x01"), "\"a \\\"b\\\"\\\\\\n\\t\\x01\"");
  using namespace std::chrono;
  EXPECT_EQ(base::FormatDuration(minutes(10)), "10m0s");
  EXPECT_EQ(base::FormatDuration(seconds(600)), "10m0s");
  EXPECT_EQ(base::FormatDuration(milliseconds(1500)), "1.5s");
  EXPECT_EQ(base::FormatDuration(milliseconds(250)), "250ms");
  EXPECT_EQ(base::FormatDuration(hours(1) + seconds(2)), "1h0m2s");
  EXPECT_EQ(base::FormatDuration(nanoseconds(0)), "0s");
}
