// Inventory CSV, vault-credentials file and credential choice.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "commands/discover/errorlogs/credentials.hpp"
#include "commands/discover/errorlogs/inventory_csv.hpp"
#include "commands/discover/errorlogs/project_hosts.hpp"

namespace el = discover::errorlogs;
namespace fs = std::filesystem;

namespace {

// Gives each test its own temporary folder. Paths returned by the helpers are valid until TearDown
// removes that folder with everything in it.
class ErrorLogInputs : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the X characters in place, so the template has to be a writable array.
    char tmpl[] = "/tmp/kv-el-inputs-XXXXXX";
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on with an empty
    // dir.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string file(const std::string& name, const std::string& text) {
    std::string p = dir + "/" + name;
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the path is handed out. Binary mode keeps "\r\n" as given.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  // A fresh ed25519 key; encrypted when a passphrase is given.
  std::string key(const std::string& name, const std::string& passphrase = "") {
    std::string p = dir + "/" + name;
    // Needs ssh-keygen on the PATH. An empty -N still has to be passed, or the tool would prompt
    // for a passphrase; it would also ask before overwriting, so a name can be used only once per
    // test.
    std::string cmd = "ssh-keygen -q -t ed25519 -N '" + passphrase + "' -f " + p + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return p;
  }

  std::string dir;
};

}  // namespace

// Input is trimmed and lower-cased, then compared with whole aliases, not prefixes: "linuxx" is
// not taken for linux. An unknown name is passed on in its cleaned form, as "Solaris " becomes
// "solaris".
TEST(NormalizeInvOS, Table) {
  struct Case {
    std::string in, out;
  } cases[] = {{" L ", "linux"}, {"lin", "linux"}, {"Linux", "linux"}, {"UNIX", "linux"}, {"w", "windows"},
               {"Win", "windows"}, {" WINDOWS\t", "windows"}, {"Solaris ", "solaris"}, {"", ""},
               {"linuxx", "linuxx"}};
  for (const auto& c : cases) EXPECT_EQ(el::normalizeInvOS(c.in), c.out) << c.in;
}

TEST_F(ErrorLogInputs, InventoryRowsBecomeTargets) {
  // Header names match without regard to case or outer blanks, and rows may be shorter than the
  // header. Of the six lines below it four become targets: the blank line and ",,x", which has
  // neither OS nor host, are dropped.
  auto inv = el::readInventoryCSV(file("inv.csv",
                                       " OS ,Host,VaultName,port,user,Username,hostname,Alias,vault_id\n"
                                       "lin, 10.0.0.1 ,Prod,2222,u1,u2,h1,a1,id1\n"
                                       "win,10.0.0.5,,abc\n"
                                       "\n"
                                       "linux,,,,\n"
                                       ",,x\n"
                                       "\"unix\",\"10.0.0.9\"\n"));
  ASSERT_EQ(inv.error, "");
  ASSERT_EQ(inv.targets.size(), 4u);
  const auto& a = inv.targets[0];
  EXPECT_EQ(a.osType, "linux");
  EXPECT_EQ(a.host, "10.0.0.1");
  EXPECT_EQ(a.vault, "Prod");
  EXPECT_EQ(a.port, 2222);
  EXPECT_EQ(a.username, "u2");  // "username" preferred over "user"
  EXPECT_EQ(a.alias, "a1");     // "alias" preferred over "hostname"
  EXPECT_EQ(a.vaultID, "id1");
  EXPECT_EQ(inv.targets[1].osType, "windows");
  // The port text "abc" is not a number; the row is kept with port 0 instead of failing the file.
  EXPECT_EQ(inv.targets[1].port, 0);
  // Without an alias the display name falls back to the host.
  EXPECT_EQ(inv.targets[1].displayName(), "10.0.0.5");
  EXPECT_EQ(inv.targets[2].host, "");  // linux without host stays
  EXPECT_EQ(inv.targets[2].osType, "linux");
  EXPECT_EQ(inv.targets[3].host, "10.0.0.9");

  // Alternative names serve when the preferred one is absent; a later repeat wins.
  auto alt = el::readInventoryCSV(file("alt.csv", "os,host,ostype,ip,vault,host\nw,first,l,ip1,v,second\n"));
  ASSERT_EQ(alt.error, "");
  ASSERT_EQ(alt.targets.size(), 1u);
  // The row holds "w" under os and "l" under ostype, so "windows" shows that os is preferred. The
  // host comes from the second host column, neither from the first nor from ip.
  EXPECT_EQ(alt.targets[0].osType, "windows");
  EXPECT_EQ(alt.targets[0].host, "second");
  EXPECT_EQ(alt.targets[0].vault, "v");
}

TEST_F(ErrorLogInputs, InventoryErrors) {
  std::string missing = dir + "/none.csv";
  // An alternative name does not satisfy a required column: ostype without os, or ip without host,
  // is an error. A file of blank lines counts as empty.
  struct Case {
    std::string path, error;
  } cases[] = {
      {missing, "could not open inventory \"" + missing + "\": open " + missing + ": no such file or directory"},
      {file("e.csv", "\n\n"), "inventory \"" + dir + "/e.csv\" is empty"},
      {file("o.csv", "ostype,host\nlinux,h\n"), "inventory \"" + dir + "/o.csv\" missing required column 'os'"},
      {file("h.csv", "os,ip\nlinux,h\n"), "inventory \"" + dir + "/h.csv\" missing required column 'host'"},
  };
  for (const auto& c : cases) EXPECT_EQ(el::readInventoryCSV(c.path).error, c.error);
  auto bad = el::readInventoryCSV(file("b.csv", "os,host\nlinux,a\"b\n"));
  // rfind with position 0 tests for a prefix. The text after it comes from the CSV parser and is
  // left open here.
  EXPECT_EQ(bad.error.rfind("could not parse inventory \"" + dir + "/b.csv\": ", 0), 0u) << bad.error;
  EXPECT_TRUE(bad.targets.empty());
}

TEST_F(ErrorLogInputs, VaultCredsForms) {
  std::string k = key("prod.pem");
  // The vault name may be followed by ':', '=' or ',', and a key:, pass: or password: prefix is
  // taken off the secret. Separators inside the secret survive: "long=password: a:b=c" gives vault
  // "long" and password "a:b=c". Outer blanks and the carriage return are trimmed.
  std::string creds = file("creds",
                           "# comment\n"
                           "\n"
                           "Prod-Vault: key: " + k + "\r\n"
                           "  Pw = pass: s3cret  \n"
                           "long=password: a:b=c\n"
                           "plain , just text\n"
                           "bykey=" + k + "\n"
                           "dup=first\n"
                           "DUP=second\n");
  auto r = el::readVaultCreds(creds);
  ASSERT_EQ(r.error, "");
  // Seven entries give six credentials, because "dup" and "DUP" share one lower-case key and the
  // later line replaces the earlier.
  ASSERT_EQ(r.creds.size(), 6u);
  const auto& prod = r.creds.at("prod-vault");
  EXPECT_EQ(prod.label, "key:" + k);
  ASSERT_EQ(prod.auth.size(), 1u);
  EXPECT_EQ(prod.auth[0].kind, el::authMethod::Kind::PublicKey);
  // The credential carries the text of the key file, while its label carries the path.
  EXPECT_NE(prod.auth[0].secret.find("PRIVATE KEY"), std::string::npos);
  // EXPECT is used because gtest's ASSERT macros work only in functions that return void. The
  // empty check then keeps auth[0] from being read when the list is empty.
  auto pw = [&](const std::string& v) {
    const auto& c = r.creds.at(v);
    EXPECT_EQ(c.label, "password");
    EXPECT_EQ(c.auth.size(), 1u);
    return c.auth.empty() ? "" : c.auth[0].secret;
  };
  EXPECT_EQ(pw("pw"), "s3cret");
  EXPECT_EQ(pw("long"), "a:b=c");
  EXPECT_EQ(pw("plain"), "just text");
  EXPECT_EQ(pw("dup"), "second");
  // This entry has no key: prefix. A bare secret that names an existing regular file is read as a
  // key.
  EXPECT_EQ(r.creds.at("bykey").label, "key:" + k);

  // The vault is matched without regard to case, the vault name before the id.
  el::collectOpts o;
  o.credByVault = r.creds;
  el::target t;
  // Both the name and the id have an entry here, so the label shows which of them was used.
  t.vault = "PROD-VAULT";
  t.vaultID = "pw";
  EXPECT_EQ(o.authFor(t)->label, "key:" + k);
  // No entry has this name, so the lookup goes on to the id "pw".
  t.vault = "unknown";
  EXPECT_EQ(o.authFor(t)->auth[0].secret, "s3cret");
  // A blank id matches nothing, which leaves no credential until globalCred is set as the last
  // resort.
  t.vaultID = " ";
  EXPECT_FALSE(o.authFor(t).has_value());
  o.globalCred = el::passwordCredential("fallback");
  EXPECT_EQ(o.authFor(t)->auth[0].secret, "fallback");
}

TEST_F(ErrorLogInputs, VaultCredsErrors) {
  std::string notKey = file("notakey", "hello\n");
  std::string enc = key("enc.pem", "passphrase1");
  std::string none = dir + "/nothing";
  struct Case {
    std::string text, error;
  } cases[] = {
      {"a = b\njust words\n", "vault-creds line 2: expected '<vault> = <secret>', got \"just words\""},
      {"\n# c\n = x\n", "vault-creds line 3: empty vault or secret"},
      {"v =  \n", "vault-creds line 1: empty vault or secret"},
      {"v = " + notKey + "\n",
       "vault-creds line 1 (vault \"v\"): invalid private key \"" + notKey +
           "\": ssh: no key found"},
      {"v = key:" + enc + "\n",
       "vault-creds line 1 (vault \"v\"): invalid private key \"" + enc +
           "\": ssh: this private key is passphrase protected"},
      {"v = key:" + none + "\n", "vault-creds line 1 (vault \"v\"): could not read key \"" + none + "\": open " +
                                     none + ": no such file or directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(el::readVaultCreds(file("c", c.text)).error, c.error) << c.text;
  // Comments and blank lines are not entries, and a file with nothing else is reported as an
  // error, not returned as an empty map.
  std::string empty = file("empty", "# only\n\n   \n");
  EXPECT_EQ(el::readVaultCreds(empty).error, "vault-creds \"" + empty + "\" has no entries");
  EXPECT_EQ(el::readVaultCreds(none).error,
            "could not read vault-creds \"" + none + "\": open " + none + ": no such file or directory");
  // A directory is not taken for a key file: the secret is a password.
  auto dirSecret = el::readVaultCreds(file("d", "v = " + dir + "\n"));
  ASSERT_EQ(dirSecret.error, "");
  EXPECT_EQ(dirSecret.creds.at("v").label, "password");
}

TEST_F(ErrorLogInputs, GlobalCredential) {
  std::string k = key("id");
  // When both are given, one credential carries both methods, the key before the password.
  auto both = el::buildGlobalCred(k, "pw");
  ASSERT_EQ(both.error, "");
  ASSERT_TRUE(both.cred);
  EXPECT_EQ(both.cred->label, "key:" + k + "+password");
  ASSERT_EQ(both.cred->auth.size(), 2u);
  EXPECT_EQ(both.cred->auth[0].kind, el::authMethod::Kind::PublicKey);
  EXPECT_EQ(both.cred->auth[1].kind, el::authMethod::Kind::Password);
  EXPECT_EQ(both.cred->auth[1].secret, "pw");

  auto pwOnly = el::buildGlobalCred("", "pw");
  ASSERT_TRUE(pwOnly.cred);
  EXPECT_EQ(pwOnly.cred->label, "password");
  // Neither input gives no credential at all, rather than one with an empty password.
  EXPECT_FALSE(el::buildGlobalCred("", "").cred.has_value());
  std::string bad = file("bad", "x");
  // A bad key is reported even though the password alone would have made a credential.
  EXPECT_EQ(el::buildGlobalCred(bad, "pw").error,
            "invalid private key \"" + bad + "\": ssh: no key found");
}

// Either field is enough to mark the node as failed, after trimming and without regard to case.
// Empty and pending values do not count as failures.
TEST(NodeFailedDiscovery, Table) {
  struct Case {
    std::string status, prereq;
    bool failed;
  } cases[] = {{"Discovery Failed", "success", true}, {"completed", "ERROR", true},
               {"  FAILURE ", "", true},              {"completed", "success", false},
               {"added", "pending", false},           {"", "", false}};
  for (const auto& c : cases) {
    discover::Node n;
    n.status = c.status;
    n.prerequisitesCheckStatus = c.prereq;
    n.connectionCheckStatus = "failed";  // never looked at
    EXPECT_EQ(el::nodeFailedDiscovery(n), c.failed) << c.status << "/" << c.prereq;
  }
}
