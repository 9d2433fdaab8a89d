#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "cli/outcome.hpp"

namespace {

using K = cli::OutcomeKind;

TEST(ExitStatusMapping, EveryOutcomeWithAndWithoutStrict) {
  struct Case {
    K kind;
    int normal;
    int strict;
  } cases[] = {
      {K::Ok, 0, 0},      {K::Reported, 0, 1},  {K::NotFound, 0, 1}, {K::AlreadyPresent, 0, 0},
      {K::Failure, 1, 1}, {K::Transport, 2, 2}, {K::Usage, 1, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cli::ExitStatus(c.kind, false), c.normal) << static_cast<int>(c.kind);
    EXPECT_EQ(cli::ExitStatus(c.kind, true), c.strict) << static_cast<int>(c.kind);
  }
}

class Finish : public ::testing::Test {
 protected:
  // The environment belongs to the whole process: a KV_STRICT left at "true" would give Reported
  // status 1 in later tests.
  void TearDown() override { unsetenv("KV_STRICT"); }

  // Exit status and stderr of one outcome.
  static std::pair<int, std::string> finish(const cli::Outcome& o) {
    testing::internal::CaptureStderr();
    // Finish has to run between the two capture calls, so its status is kept until
    // GetCapturedStderr has ended the capture.
    int status = cli::Finish(o);
    return {status, testing::internal::GetCapturedStderr()};
  }

  struct Written {
    std::string out, err;
  };
  // What `write` put on each stream.
  template <class F>
  static Written capture(F write) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    write();
    std::string err = testing::internal::GetCapturedStderr();
    return {testing::internal::GetCapturedStdout(), err};
  }
};

TEST_F(Finish, OnlyTheExactWordTrueMakesItStrict) {
  for (const char* value : {"", "1", "TRUE", "yes", "true "}) {
    setenv("KV_STRICT", value, 1);
    EXPECT_EQ(finish(cli::Reported()).first, 0) << "KV_STRICT=" << value;
  }
  setenv("KV_STRICT", "true", 1);
  EXPECT_EQ(finish(cli::Reported()).first, 1);
  EXPECT_EQ(finish(cli::AlreadyPresent()).first, 0);
  EXPECT_EQ(finish(cli::Ok()).first, 0);
}

TEST_F(Finish, MessagesGoToStderrAsALogLineOrAsIs) {
  auto [logged, line] = finish(cli::Fail("it broke"));
  EXPECT_EQ(logged, 1);
  // Date, time and two blanks take 10 + 1 + 8 + 1 = 20 characters, the text with its newline 9.
  ASSERT_EQ(line.size(), 20u + 9u) << line;  // "YYYY/MM/DD HH:MM:SS " then the text
  EXPECT_EQ(line.substr(20), "it broke\n");

  // As is, with control characters from a peer made visible.
  auto [plain, text] = finish({K::Transport, "Get \"x\": refused\x1b[2J", false});
  EXPECT_EQ(plain, 2);
  EXPECT_EQ(text, "Get \"x\": refused^[[2J\n");

  // Printed by the command already: nothing more.
  EXPECT_EQ(finish(cli::Reported()).second, "");
  EXPECT_EQ(finish(cli::Failed()), std::make_pair(1, std::string()));
}

TEST_F(Finish, ANameNotFoundIsWrittenOnceAsGivenToTheStreamItsCommandChose) {
  struct Case {
    cli::Std stream;
    std::string message;
    Written want;
  } cases[] = {
      // Byte for byte: no newline added, nothing made visible (the command did that).
      {cli::Std::Out, "✗ Vault 'a\x1b' not found.\n", {"✗ Vault 'a\x1b' not found.\n", ""}},
      {cli::Std::Err, "EKS Blueprint - b not found", {"", "EKS Blueprint - b not found"}},
  };
  setenv("KV_STRICT", "true", 1);
  for (const auto& c : cases) {
    const cli::Outcome miss = cli::NotFound(c.message, c.stream);
    int status = -1;
    Written atEnd = capture([&] { status = cli::Finish(miss); });
    EXPECT_EQ(atEnd.out, c.want.out);
    EXPECT_EQ(atEnd.err, c.want.err);
    EXPECT_EQ(status, 1);

    // Said at once for a command that prints more, then not again at the end.
    cli::Outcome said;
    Written now = capture([&] { said = cli::SayNow(miss); });
    EXPECT_EQ(now.out, c.want.out);
    EXPECT_EQ(now.err, c.want.err);
    EXPECT_EQ(said.kind, K::NotFound);
    Written after = capture([&] { status = cli::Finish(said); });
    EXPECT_EQ(after.out + after.err, "");
    EXPECT_EQ(status, 1);
  }
}

}  // namespace
