// The heavy libraries are opened when a command first needs them: a command
// that makes no request loads none of them, and one that makes a request
// still finds the HTTP library. The loader's own trace names every file it
// loads, at start or later.
#include <gtest/gtest.h>

#include "cli/harness.hpp"

namespace {

const char* const kOpenedOnFirstUse[] = {"libcurl.so.4",   "libssh.so.4",  "libssl.so.3",
                                          "libarchive.so.13", "libkrb5.so.3", "libgssapi_krb5.so.2"};

bool Loaded(const harness::RunResult& r, const std::string& soname) {
  return r.err.find("file=" + soname + " ") != std::string::npos;
}

TEST(StartupLibraries, CommandsWithoutARequestLoadNoneOfThem) {
  harness::Kvctl kv;
  const std::vector<std::string> commands[] = {
      {"--version"}, {"--help"}, {"nosuchcommand"}, {"vault", "list", "--nosuchflag"}, {"__complete", "projects"},
  };
  for (const auto& args : commands) {
    auto r = kv.Run(args, {{"LD_DEBUG", "files"}});
    ASSERT_NE(r.err.find("file="), std::string::npos) << args[0] << ": no loader trace\n" << r.err;
    for (const char* soname : kOpenedOnFirstUse) EXPECT_FALSE(Loaded(r, soname)) << args[0] << " loaded " << soname;
  }
}

TEST(StartupLibraries, ARequestOpensTheHttpLibrary) {
  harness::Kvctl kv;
  kv.WriteSession(harness::UnusedLoopbackUrl(), "t0k");
  auto r = kv.Run({"vault", "list"}, {{"LD_DEBUG", "files"}});
  EXPECT_NE(r.status, 0) << r.err;
  EXPECT_TRUE(Loaded(r, "libcurl.so.4")) << r.err;
  EXPECT_FALSE(Loaded(r, "libarchive.so.13")) << r.err;
}

}  // namespace
