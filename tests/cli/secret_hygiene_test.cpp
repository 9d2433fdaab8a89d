// Secrets given to kvctl never show in what it prints or logs, debug lines
// included, whichever way a command ends; the session file stays owner-only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "appliance-sim/appliance.hpp"
#include "cli/harness.hpp"

namespace {

using harness::Kvctl;

// Runs the kvctl binary with known secrets and searches both output streams for them, with debug
// output switched on in most runs by this setting. The fixture starts an appliance with a
// distinctive password, and expectNoSecrets does the searching. Logins and vault creations are
// taken through success, refusal and an unreachable server, since each ending prints different
// text. A further test checks the permission bits of the session file and its folder across good
// and failed logins.
const std::map<std::string, std::string> kDebug = {{"KV_DEBUG", "true"}};

// Lets the fixture set the password where its appliance member is declared, leaving the other
// options at their defaults.
sim::Options withPassword(const std::string& password) {
  sim::Options o;
  o.password = password;
  return o;
}

class SecretHygiene : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(sim.Start(), 0);
    // In milliseconds, so two minutes.
    kv.killAfterMs = 120000;
  }
  // Neither output stream of the run holds any of the secrets.
  static void expectNoSecrets(const harness::RunResult& r, const std::vector<std::string>& secrets,
                              const std::string& what) {
    // A plain substring search, so secrets must be distinctive: a short one could turn up in
    // ordinary text, and an empty one would match everywhere.
    for (const auto& s : secrets) {
      EXPECT_EQ(r.out.find(s), std::string::npos) << what << ": secret on stdout:\n" << r.out;
      EXPECT_EQ(r.err.find(s), std::string::npos) << what << ": secret on stderr:\n" << r.err;
    }
  }
  // Keeps only the nine permission bits. If stat fails, the failure is recorded and the zeroed
  // struct gives mode 0.
  static mode_t mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
  }

  sim::Appliance sim{withPassword("Login-Secret-9f3c")};
  Kvctl kv;
};

TEST_F(SecretHygiene, LoginNeverPrintsThePasswordOrTheToken) {
  const std::string pw = sim.options().password, user = sim.options().user;
  const std::vector<std::string> secrets = {pw, sim.Token()};
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
  } cases[] = {
      {"password flag", {"login", "-u", user, "--password", pw, "-s", sim.BaseUrl()}, {}},
      {"KV_PASSWORD", {"login", "-u", user, "-s", sim.BaseUrl()}, {{"KV_PASSWORD", pw}}},
      {"KV_SECRET", {"login", "-u", user, "-s", sim.BaseUrl()}, {{"KV_SECRET", pw}}},
      {"refused user", {"login", "-u", "nobody", "-p", pw, "-s", sim.BaseUrl()}, {}},
      {"unreachable", {"login", "-u", user, "-p", pw, "-s", harness::UnusedLoopbackUrl()}, {}},
      {"malformed server", {"login", "-u", user, "-p", pw, "-s", harness::UnusedLoopbackUrl() + "/%zz"}, {}},
      {"no server", {"login", "-u", user, "-p", pw}, {}},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> env = kDebug;
    // insert does not overwrite, so a case could not replace a debug setting; the cases add only
    // other names.
    env.insert(c.env.begin(), c.env.end());
    auto r = kv.Run(c.args, env);
    // 137 is 128 + 9, the usual status for a process ended by SIGKILL. Without this check a hung
    // command could pass by having printed nothing.
    EXPECT_NE(r.status, 137) << c.what;
    expectNoSecrets(r, secrets, c.what);
  }
  // An appliance that repeats the request in its refusal is the appliance's
  // doing; kvctl adds nothing of its own.
  sim.InjectFault("POST", "/api/v0/auth/authenticate", 401, R"({"success":false,"message":"denied"})", 1);
  auto refused = kv.Run({"login", "-u", user, "-p", pw, "-s", sim.BaseUrl()}, kDebug);
  // The exact text shows that debug mode adds nothing to stdout here.
  EXPECT_EQ(refused.out, "Login failed: denied\n");
  expectNoSecrets(refused, secrets, "refused");

  // Text typed at a terminal comes back in its output unless echo is off, so this run also covers
  // the hiding of the typed password.
  auto prompted = kv.RunOnTerminal({"login", "-u", user, "-s", sim.BaseUrl()}, "Enter password: ", pw + "\n");
  // Makes sure the password was taken; otherwise its absence from the output would prove little.
  EXPECT_NE(prompted.out.find("successful"), std::string::npos) << prompted.out;
  expectNoSecrets(prompted, secrets, "prompt");
}

TEST_F(SecretHygiene, SessionFileAndItsFolderAreOwnerOnly) {
  const std::string dir = kv.home() + "/.korvel", file = dir + "/config.json";
  auto login = [&] {
    return kv.Run({"login", "-u", sim.options().user, "-p", sim.options().password, "-s", sim.BaseUrl()});
  };
  ASSERT_EQ(login().status, 0);
  EXPECT_EQ(mode(dir), 0700u);
  EXPECT_EQ(mode(file), 0600u);

  // A file left wider by something else is narrowed by the next login.
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  ASSERT_EQ(login().status, 0);
  EXPECT_EQ(mode(file), 0600u);

  // A failed login leaves the file as it was, content and mode.
  std::string before = harness::ReadText(file);
  auto failed = kv.Run({"login", "-u", "nobody", "-p", "x", "-s", sim.BaseUrl()});
  EXPECT_EQ(failed.out, "Login failed: Invalid email or password\n");
  // The refused login must not have rewritten or emptied the earlier session.
  EXPECT_EQ(harness::ReadText(file), before);
  EXPECT_EQ(mode(file), 0600u);
}

TEST_F(SecretHygiene, VaultCreateNeverPrintsWhatItStores) {
  kv.WriteSession(sim.BaseUrl(), sim.Token());
  // The ssh case passes a path on the command line, so its secret is the text in the file, not the
  // argument.
  const std::string key = kv.home() + "/id_key";
  harness::WriteText(key, "-----PRIVATE-KEY-7d1e-----\n");
  // args follow "vault create"; secrets lists the values that must not be printed. The aws access
  // key is passed but not listed, so only its secret key is searched for.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> secrets;
  } cases[] = {
      {{"aws", "--vaultname", "a", "--accesskey", "AKIA-1b2c", "--secretkey", "aws-secret-5e6f"}, {"aws-secret-5e6f"}},
      {{"password", "--vaultname", "p", "--username", "u", "--password", "Vault-Pw-8a9b"}, {"Vault-Pw-8a9b"}},
      {{"ssh", "--vaultname", "s", "--sshkey", key}, {"PRIVATE-KEY-7d1e"}},
      {{"azure", "--vaultname", "z", "--clientsecret", "azure-secret-2c3d"}, {"azure-secret-2c3d"}},
      {{"dynatrace", "--vaultname", "d", "--paasToken", "paas-4e5f", "--apiToken", "api-6a7b"}, {"paas-4e5f", "api-6a7b"}},
      {{"newrelic", "--vaultname", "n", "--licenseKey", "lic-8c9d"}, {"lic-8c9d"}},
      {{"datadog", "--vaultname", "g", "--apiKey", "dd-0e1f"}, {"dd-0e1f"}},
      {{"redhat", "--vaultname", "r", "--username", "u", "--password", "rh-2a3b"}, {"rh-2a3b"}},
      {{"kerberos", "--vaultname", "k", "--domainPassword", "krb-4c5d"}, {"krb-4c5d"}},
  };
  // Accepted, refused by the appliance with an error page, and unreachable.
  for (const auto& c : cases) {
    std::vector<std::string> args = {"vault", "create"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<std::string> secrets = c.secrets;
    // The session token goes out with the request, so it is searched for along with the vault's
    // own values.
    secrets.push_back(sim.Token());
    auto ok = kv.Run(args, kDebug);
    EXPECT_EQ(ok.status, 0) << c.args[0] << ok.err;
    expectNoSecrets(ok, secrets, c.args[0]);

    // The last argument limits the fault to one request, so the next case's first run is accepted
    // again.
    sim.InjectFault("POST", "/api/vault-service/v1/vault/", 500, R"({"status":false,"message":"store failed"})", 1);
    auto refused = kv.Run(args, kDebug);
    // A refusal by the appliance still exits with 0, unlike the unreachable case below, which
    // exits with 2.
    EXPECT_EQ(refused.status, 0) << c.args[0];
    expectNoSecrets(refused, secrets, c.args[0] + " refused");
  }
  // Two runs for each of the 9 cases make 18 requests, which proves that the secrets were really
  // sent and not dropped before the network.
  ASSERT_EQ(sim.Requests("POST", "/api/vault-service/v1/vault").size(), 2 * std::size(cases));

  // A second Kvctl has its own home, so this session does not replace the one in kv.
  Kvctl down;
  const std::string nowhere = harness::UnusedLoopbackUrl();
  down.WriteSession(nowhere, "down-token-3e4f");
  auto unreachable = down.Run({"vault", "create", "password", "--vaultname", "p", "--password", "Vault-Pw-8a9b"}, kDebug);
  EXPECT_EQ(unreachable.status, 2);
  // The failed address may be shown, which also proves that the run got as far as the request; the
  // password and token may not.
  EXPECT_NE(unreachable.err.find(nowhere + "/api/vault-service/v1/vault/"), std::string::npos) << unreachable.err;
  expectNoSecrets(unreachable, {"Vault-Pw-8a9b", "down-token-3e4f"}, "unreachable");
}

}  // namespace
