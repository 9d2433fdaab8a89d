// How buildbox settings are normalised before they reach the appliance.
#include <gtest/gtest.h>

#include "commands/vaults/buildbox.hpp"

namespace {

// Each input goes through both functions, which know different words: "linux" changes only as an
// OS type, "ssh" only as a connection type. The whole word must match; "linux " with its space is
// not trimmed and stays as typed.
TEST(BuildboxSettings, KnownWordsTakeTheirFormAnyCaseOthersAreKept) {
  struct Case {
    std::string in, os, connection;
  } cases[] = {
      {"linux", "Linux", "linux"},   {"LINUX", "Linux", "LINUX"},     {"wInDoWs", "Windows", "wInDoWs"},
      {"ssh", "ssh", "SSH"},         {"Ssh", "Ssh", "SSH"},           {"WinRm", "WinRm", "WinRM"},
      {"winrm", "winrm", "WinRM"},   {"Ubuntu", "Ubuntu", "Ubuntu"}, {"", "", ""},
      {"linux ", "linux ", "linux "}, {"sshd", "sshd", "sshd"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vaults::normaliseOsType(c.in), c.os) << c.in;
    EXPECT_EQ(vaults::normaliseConnectionType(c.in), c.connection) << c.in;
  }
}

}  // namespace
