/*
 * Checks how Windows hosts are reached for their error logs: editing the Kerberos configuration,
 * sorting failures into a status, probing the KDC, building the PowerShell scripts and picking
 * port, scheme and ticket cache. The text functions are compared with exact strings. The temporary
 * configuration, the refused WinRM port and the KDC probe use real files and loopback sockets
 * instead. The probe test is skipped where port 88 cannot be bound.
 */
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "commands/discover/errorlogs/windows_diagnose.hpp"
#include "commands/discover/errorlogs/windows_krb5conf.hpp"
#include "commands/discover/errorlogs/windows_scripts.hpp"
#include "commands/discover/errorlogs/windows_winrm.hpp"
#include "net/kerberos/login.hpp"
#include "net/winrm/curl_post.hpp"

#include <krb5/krb5.h>
#include <cerrno>
#include "../cli/raw_peer.hpp"

namespace {

using namespace discover::errorlogs;

TEST(Krb5Conf, PinKDCToIP) {
  struct Case {
    std::string text, address, want;
  } cases[] = {
      {"[realms]\n CORP = {\n  kdc = dc1\n  admin_server = dc1\n }\n", "10.0.0.5",
       "[realms]\n CORP = {\n  kdc = 10.0.0.5\n  admin_server = dc1\n }\n"},
      {"[REALMS]\n\tkdc=dc1:88\n\t KDC  dc2\n", "10.0.0.5", "[REALMS]\n\tkdc = 10.0.0.5\n\t kdc = 10.0.0.5\n"},
      // A tab before the equals sign is not a kdc line; nor is one outside [realms].
      {"[realms]\n  kdc\t= dc1\n", "10.0.0.5", "[realms]\n  kdc\t= dc1\n"},
      {"[libdefaults]\n kdc = dc1\n[realms]\n kdc = dc2\n[domain_realm]\n kdc = dc3", "fd00::5",
       "[libdefaults]\n kdc = dc1\n[realms]\n kdc = fd00::5\n[domain_realm]\n kdc = dc3"},
      {"[realms]\n kdc = dc1\n", "  ", "[realms]\n kdc = dc1\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(pinKDCToIP(c.text, c.address), c.want) << c.text;
}

TEST(Krb5Conf, EnsureKrbTCP) {
  // A limit of 1 makes the Kerberos library try TCP first. The line goes right below the first
  // [libdefaults] header, or into a new section at the top if there is none. Any mention of the
  // setting, even in a comment, counts as present and leaves the text unchanged.
  struct Case {
    std::string text, want;
  } cases[] = {
      {"[realms]\n X = {}\n", "[libdefaults]\n    udp_preference_limit = 1\n[realms]\n X = {}\n"},
      {"[realms]\n[libdefaults]\n dns = false\n[LIBDEFAULTS]\n",
       "[realms]\n[libdefaults]\n    udp_preference_limit = 1\n dns = false\n[LIBDEFAULTS]\n"},
      {"  [LibDefaults] # main\nx", "  [LibDefaults] # main\n    udp_preference_limit = 1\nx"},
      {"# UDP_Preference_Limit = 5 was here\n[libdefaults]\n", "# UDP_Preference_Limit = 5 was here\n[libdefaults]\n"},
      {"", "[libdefaults]\n    udp_preference_limit = 1\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(ensureKrbTCP(c.text), c.want) << c.text;
}

TEST(Krb5Conf, TemporaryFileIsOwnerOnlyAndRemoved) {
  std::string error;
  std::string path;
  {
    tempKrb5Conf file = tempKrb5Conf::Write("[libdefaults]\n", error);
    ASSERT_EQ(error, "");
    path = file.path();
    std::string name = std::filesystem::path(path).filename();
    // Prefix and suffix are 11 and 5 characters, so a length above 16 means that something stands
    // between them.
    EXPECT_TRUE(name.starts_with("kvctl-krb5-") && name.ends_with(".conf") && name.size() > 16) << name;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    tempKrb5Conf moved = std::move(file);
    // The move must empty the source: if both objects kept the path, the first one destroyed would
    // delete a file the other still uses.
    EXPECT_EQ(file.path(), "");
    EXPECT_TRUE(std::filesystem::exists(path));
  }
  EXPECT_FALSE(std::filesystem::exists(path));

  // A folder that does not exist makes creation fail. The error comes back through the argument,
  // and the object then holds no path.
  setenv("TMPDIR", "/nonexistent-kvctl-dir", 1);
  tempKrb5Conf failed = tempKrb5Conf::Write("x", error);
  unsetenv("TMPDIR");
  EXPECT_EQ(failed.path(), "");
  EXPECT_NE(error.find("/nonexistent-kvctl-dir/kvctl-krb5-"), std::string::npos) << error;
}

// The kind decides the status; the Kerberos library's codes decide the kind.
TEST(WinRMErrors, Classification) {
  using K = net::FailureKind;
  struct Case {
    K kind;
    std::string want;
  } cases[] = {
      {K::Timeout, "timeout"},       {K::Unreachable, "unreachable"}, {K::Authentication, "error"},
      {K::HostKey, "error"},         {K::Protocol, "error"},          {K::LocalResource, "error"},
      {K::RemoteCommand, "error"},
  };
  // Only a timeout and an unreachable host have a status of their own; the other kinds fall
  // together as "error".
  for (const auto& c : cases) EXPECT_EQ(classifyWinRMError(c.kind), c.want) << static_cast<int>(c.kind);
  EXPECT_EQ(net::kerberos::KrbFailureKind(KRB5_KDC_UNREACH), K::Unreachable);
  EXPECT_EQ(net::kerberos::KrbFailureKind(KRB5KDC_ERR_PREAUTH_FAILED), K::Authentication);
  EXPECT_EQ(net::kerberos::KrbFailureKind(KRB5KDC_ERR_C_PRINCIPAL_UNKNOWN), K::Authentication);
  // A plain errno value goes through the same function as the library's own codes, since Kerberos
  // calls can return either.
  EXPECT_EQ(net::kerberos::KrbFailureKind(ETIMEDOUT), K::Timeout);
}

// A WinRM port nobody listens on must read as unreachable, not as a generic error.
TEST(WinRMErrors, RefusedPortIsUnreachable) {
  net::winrm::CurlGlobalInit();
  CURL* h = curl_easy_init();
  ASSERT_NE(h, nullptr);
  // curl writes its message here during the transfer, so the buffer has to outlive the handle's
  // use.
  char errbuf[CURL_ERROR_SIZE] = {};
  std::string body = "<e/>";
  net::winrm::SetCurlPost(h, "http://127.0.0.1:" + std::to_string(rawpeer::ClosedPort()) + "/wsman", body, errbuf, true);
  CURLcode rc = curl_easy_perform(h);
  // Text and kind are both worked out from the handle, so they must be taken before it is cleaned
  // up.
  std::string why = net::winrm::CurlFailureText(h, rc, errbuf);
  net::FailureKind kind = net::winrm::CurlFailureKind(h, rc);
  curl_easy_cleanup(h);
  EXPECT_EQ(rc, CURLE_COULDNT_CONNECT);
  EXPECT_NE(why.find("Connection refused"), std::string::npos) << why;
  EXPECT_EQ(kind, net::FailureKind::Unreachable) << why;
}

TEST(KdcDiagnosis, TextsByOutcome) {
  EXPECT_EQ(kdcProbeAddress("10.0.0.5"), "10.0.0.5:88");
  // An IPv6 address needs brackets, or its last colon could not be told from the one before the
  // port.
  EXPECT_EQ(kdcProbeAddress("fd00::5"), "[fd00::5]:88");
  // An empty error means the connection worked. A refusal means the host answered but nothing
  // listens, while a timeout or a missing route counts as blocked and quotes the error. Anything
  // else, such as a failed name lookup, is passed on as a dial error.
  struct Case {
    std::string err, want;
  } cases[] = {
      {"", "  [diag: TCP 10.0.0.5:88 reachable \u2014 KDC TCP path OK; issue is elsewhere]"},
      {"dial tcp 10.0.0.5:88: connect: connection refused",
       "  [diag: TCP 10.0.0.5:88 connection refused \u2014 KDC not listening on TCP]"},
      {"dial tcp 10.0.0.5:88: i/o timeout",
       "  [diag: TCP 10.0.0.5:88 BLOCKED (dial tcp 10.0.0.5:88: i/o timeout) \u2014 AD tickets need TCP:88; open TCP 88 "
       "from this host to the KDC]"},
      {"dial tcp 10.0.0.5:88: connect: no route to host",
       "  [diag: TCP 10.0.0.5:88 BLOCKED (dial tcp 10.0.0.5:88: connect: no route to host) \u2014 AD tickets need "
       "TCP:88; open TCP 88 from this host to the KDC]"},
      {"dial tcp: lookup dc: no such host", "  [diag: TCP 10.0.0.5:88 dial error: dial tcp: lookup dc: no such host]"},
  };
  for (const auto& c : cases) EXPECT_EQ(kdcDiagnosis("10.0.0.5:88", c.err), c.want) << c.err;
}

// A listener on port 88 of a random loopback address (the tests run as root).
TEST(KdcDiagnosis, ProbesOnlyForKerberosFailures) {
  std::random_device rd;
  std::string addr = "127.88." + std::to_string(rd() % 250 + 1) + "." + std::to_string(rd() % 250 + 1);
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(88);
  inet_pton(AF_INET, addr.c_str(), &a.sin_addr);
  int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Ports below 1024 normally need privileges; without them the test is skipped, not failed.
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 4) != 0) {
    close(s);
    GTEST_SKIP() << "cannot listen on " << addr << ":88 (needs root)";
  }
  // No accept is needed: the kernel completes the connection from the listen queue, and that is
  // all the probe looks for.
  EXPECT_EQ(diagnoseKDC("Kerberos login for u@R: Cannot contact any KDC", addr),
            "  [diag: TCP " + addr + ":88 reachable \u2014 KDC TCP path OK; issue is elsewhere]");
  // With the listener gone the same address refuses, which gives the second outcome without
  // another host.
  close(s);
  EXPECT_EQ(diagnoseKDC("SPNEGO context failed", addr),
            "  [diag: TCP " + addr + ":88 connection refused \u2014 KDC not listening on TCP]");
  // An error that does not speak of Kerberos, or an empty address, adds no text.
  EXPECT_EQ(diagnoseKDC("HTTP 500 from the host", addr), "");
  EXPECT_EQ(diagnoseKDC("Kerberos login failed", ""), "");
}

TEST(WindowsScripts, BaseIsQuotedForPowerShell) {
  // PowerShell ends single-quoted strings at typographic quotes too.
  EXPECT_NE(windowsCollectScript("C:\\a\u2019; calc; \u2018", 5).find("$base = 'C:\\a\u2019\u2019; calc; \u2018\u2018'\n"),
            std::string::npos);

  std::string collect = windowsCollectScript("C:\\O'Brien", 25);
  EXPECT_NE(collect.find("$base = 'C:\\O''Brien'\n"), std::string::npos);
  EXPECT_NE(collect.find("Get-Content -LiteralPath $_.FullName -Tail 25\n"), std::string::npos);
  EXPECT_NE(collect.find("'===KVNOFOLDER==='"), std::string::npos);
  EXPECT_TRUE(collect.starts_with("$ErrorActionPreference = 'SilentlyContinue'\n"));
  std::string list = windowsListScript("C:\\x");
  EXPECT_NE(list.find("'no .kv-dis-* folder found under base or C:\\Users'"), std::string::npos);
  // The listing script must only name files and not read their content.
  EXPECT_EQ(list.find("Get-Content"), std::string::npos);
}

TEST(WindowsSettings, PortSchemeAndCache) {
  windowsConfig w;
  target t;
  // The port is chosen in steps: 5986 if nothing is set, then the one from the settings, and above
  // both the one given for the target.
  EXPECT_EQ(windowsPort(t, w), 5986);
  w.port = 5985;
  EXPECT_EQ(windowsPort(t, w), 5985);
  t.port = 15986;
  EXPECT_EQ(windowsPort(t, w), 15986);
  EXPECT_EQ(windowsScheme(w), "https");
  w.scheme = "HTTP";
  // A scheme that is set is passed on as spelled, with no change of case.
  EXPECT_EQ(windowsScheme(w), "HTTP");
  // Only the FILE: prefix is cut off; a bare path comes back unchanged.
  EXPECT_EQ(ccachePath("FILE:/tmp/krb5cc_1000"), "/tmp/krb5cc_1000");
  EXPECT_EQ(ccachePath("/tmp/krb5cc_1000"), "/tmp/krb5cc_1000");
}

}  // namespace
