// `vault create` of the thirteen kinds sent as they are (buildbox has its own
// file): the exact record posted, the files read, what is printed.
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "appliance-sim/appliance.hpp"
#include "cli/harness.hpp"

namespace {

using harness::Kvctl;

// Logs kvctl in to a fresh appliance for each test. Tests write their input files with file(), run
// a command and compare the body that posts() returns.
class VaultCreate : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(sim.Start(), 0);
    kv.WriteSession(sim.BaseUrl(), sim.Token());
  }
  // Requests with other methods are left out, so the counts and indexes in the tests refer to
  // vault records alone.
  std::vector<sim::RecordedRequest> posts() const {
    std::vector<sim::RecordedRequest> out;
    for (auto& r : sim.Requests()) {
      if (r.method == "POST") out.push_back(r);
    }
    return out;
  }
  // The file goes into this test's own kvctl home and its full path is returned, so the result
  // does not depend on the working directory.
  std::string file(const std::string& name, const std::string& text) const {
    std::string path = kv.home() + "/" + name;
    harness::WriteText(path, text);
    return path;
  }

  sim::Appliance sim;
  Kvctl kv;
};

TEST_F(VaultCreate, EveryKindPostsItsRecordInMemberOrder) {
  std::string pem = file("id.pem", "-----KEY-----\nabc\n");
  std::string gke = file("gke.json", "{\"k\":1}\n");
  std::string js = file("v.json", "[1,2]");
  std::string krb = file("krb5.conf", "[realms]\nCORP = {}\n");
  std::string docker = file("config.json", "{\"auths\":{}}\n\n");
  // Entries may stop after the body, since the last two members have defaults. Bodies are compared
  // as text, so member order counts: aws gives the access key first on the command line but sends
  // awsSecretKey first. The vault names all differ because the cases share one appliance, which
  // refuses a name it already has.
  struct Case {
    std::vector<std::string> args;
    std::string body;
    bool printsAnswer = false;
    std::string target = "/api/vault-service/v1/vault/";
  } cases[] = {
      {{"aws", "--vaultname", "a", "--accesskey", "AK", "--secretkey", "SK"},
       R"({"name":"a","type":"aws","vaultPayload":{"awsSecretKey":"SK","awsAccessKey":"AK"}})"},
      {{"password", "--vaultname", "p", "--username", "u", "--password", "pw"},
       R"({"name":"p","type":"password","vaultPayload":{"username":"u","password":"pw"}})", true},
      {{"ssh", "--vaultname", "s", "--sshkey", pem},
       R"({"name":"s","type":"sshkey","vaultPayload":{"sshkey":"-----KEY-----\nabc"}})", true},
      {{"azure", "--vaultname", "az", "--subscriptionid", "S", "--tenantid", "T", "--clientid", "C",
        "--clientsecret", "X", "--clienturl", "U"},
       R"({"name":"az","type":"azure","vaultPayload":{"tenantId":"T","clientId":"C","subscriptionId":"S","clientSecret":"X","clientUrl":"U"}})"},
      {{"dynatrace", "--vaultname", "d", "--environmentId", "E", "--paasToken", "P", "--apiToken", "A"},
       R"({"name":"d","type":"dynatrace","vaultPayload":{"environmentId":"E","apiToken":"A","paasToken":"P"}})"},
      {{"newrelic", "--vaultname", "n", "--licenseKey", "L"},
       R"({"name":"n","type":"newRelic","vaultPayload":{"licenseKey":"L"}})"},
      {{"datadog", "--vaultname", "dd", "--apiKey", "K"},
       R"({"name":"dd","type":"dataDog","vaultPayload":{"apiKey":"K"}})"},
      {{"redhat", "--vaultname", "r", "--username", "u", "--password", "pw", "--poolId", "P1"},
       R"({"name":"r","type":"redhat","vaultPayload":{"username":"u","password":"pw","poolId":"P1"}})"},
      {{"gke", "--vaultname", "g", "--gkeProjectName", "proj", "--gkeConfigFile", gke},
       R"({"name":"g","type":"gke","vaultPayload":{"gkeProjectName":"proj","gkeConfigFile":"{\"k\":1}"}})"},
      {{"json", "--vaultname", "j", "--json", js}, R"({"name":"j","type":"json","vaultPayload":{"json":"[1,2]"}})"},
      {{"kerberos", "--vaultname", "k", "--domainRealm", "CORP", "--domainUsername", "svc", "--domainPassword",
        "pw", "--kerberosConfig", krb},
       R"({"name":"k","type":"kerberosConfig","vaultPayload":{"domainRealm":"CORP","domainUsername":"svc","domainPassword":"pw","kerberosConfig":"[realms]\nCORP = {}"}})"},
      // Only one trailing newline is removed.
      {{"dockerjson", "--vaultname", "dj", "--dockerConfig", docker},
       R"({"name":"dj","type":"dockerConfig","vaultPayload":{"dockerConfig":"{\"auths\":{}}\n"}})"},
      {{"registry", "--vaultname", "reg", "--registryType", "ecr", "--registryServer", "r.example", "--vaultId", ""},
       R"({"name":"reg","type":"containerRegistry","vaultPayload":{"registryType":"ecr","server":"r.example","vaultId":""}})",
       false, "/api/vault-service/v1/vault//"},
  };
  for (const auto& c : cases) {
    // Clearing first makes the count of one below refer to this case alone.
    sim.ClearRequests();
    std::vector<std::string> args = {"vault", "create"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = kv.Run(args);
    // Names the kind in the message of a failed check, which would otherwise give only the line
    // inside the loop.
    SCOPED_TRACE(c.args[0]);
    EXPECT_EQ(r.status, 0) << r.err;
    auto p = posts();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].body, c.body);
    // Only the registry case differs from the default target: with an empty --vaultId its path
    // ends in two slashes.
    EXPECT_EQ(p[0].target, c.target);
    EXPECT_EQ(p[0].Header("content-type"), "application/json");
    EXPECT_EQ(p[0].Header("token"), sim.Token());
    if (c.printsAnswer) {
      // The stored vault, re-indented, with no newline added and no secret in it.
      auto answer = nlohmann::json::parse(r.out, nullptr, false);
      // Parsing was told not to throw, so bad JSON gives a discarded value that fails this check
      // and shows the output instead of ending the test with an exception.
      ASSERT_TRUE(answer.is_object()) << r.out;
      EXPECT_EQ(answer["name"], nlohmann::json::parse(c.body)["name"]);
      // Two things are checked at once: the output starts with the brace, and _id is the first
      // member at an indent of two spaces.
      EXPECT_EQ(r.out.rfind("{\n  \"_id\": ", 0), 0u) << r.out;
      EXPECT_EQ(r.out.back(), '}');
      // "pw" is the password and "KEY" is part of the key text sent above, so neither may come
      // back in the printed answer.
      EXPECT_EQ(r.out.find("pw"), std::string::npos);
      EXPECT_EQ(r.out.find("KEY"), std::string::npos);
    } else {
      EXPECT_EQ(r.out, "");
    }
  }
}

TEST_F(VaultCreate, WithoutAVaultNameNothingIsSent) {
  // Fourteen kinds, because buildbox is included here: it has the same rule about the name.
  for (const char* kind : {"aws", "password", "ssh", "azure", "dynatrace", "newrelic", "datadog", "redhat", "gke",
                           "json", "kerberos", "dockerjson", "buildbox", "registry"}) {
    auto r = kv.Run({"vault", "create", kind});
    EXPECT_EQ(r.status, 0) << kind;
    // The message goes to standard output with exit status 0, so a script cannot tell this case by
    // the status.
    EXPECT_EQ(r.out, "Invalid usage. Please supply valid creds\n") << kind;
  }
  EXPECT_TRUE(sim.Requests().empty());
}

// A credential vault without its credential would be a wrong result: an
// unreadable or unnamed file stops the command before anything is sent,
// strict or not.
TEST_F(VaultCreate, UnreadableFileCreatesNoVault) {
  std::string folder = kv.home() + "/a-folder";
  // A directory exists and can be opened, so this case reaches a failure of reading, not one of
  // finding the file.
  std::filesystem::create_directory(folder);
  const std::string empty = kv.home() + "/empty.pem";
  // One trailing newline is removed from a file's text, so a file holding only a newline leaves
  // nothing and counts as empty.
  harness::WriteText(empty, "\n");
  // err holds only the start of the expected message. Most cases spell it out in full, but the
  // directory case stops before the system's reason.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"ssh", "--vaultname", "k", "--sshkey", "missing.pem"},
       "cannot read --sshkey: open missing.pem: no such file or directory; no vault was created\n"},
      {{"ssh", "--vaultname", "k"}, "--sshkey names no file; no vault was created\n"},
      {{"gke", "--vaultname", "g", "--gkeProjectName", "p"}, "--gkeConfigFile names no file; no vault was created\n"},
      {{"json", "--vaultname", "j", "--json", folder}, "cannot read --json: "},
      {{"kerberos", "--vaultname", "k", "--domainRealm", "R", "--kerberosConfig", "/nonexistent/krb5.conf"},
       "cannot read --kerberosConfig: open /nonexistent/krb5.conf: no such file or directory; no vault was created\n"},
      {{"dockerjson", "--vaultname", "d", "--dockerConfig", "nope.json"},
       "cannot read --dockerConfig: open nope.json: no such file or directory; no vault was created\n"},
      {{"ssh", "--vaultname", "k", "--sshkey", empty}, "--sshkey names an empty file, " + empty + "; no vault was created\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"vault", "create"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Each case runs with KV_STRICT empty and with "true", and the same result is expected from
    // both.
    for (const char* strict : {"", "true"}) {
      auto r = kv.Run(args, {{"KV_STRICT", strict}});
      EXPECT_EQ(r.status, 1) << c.args[0];
      EXPECT_EQ(r.out, "") << c.args[0];
      EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    }
  }
  // This has to come before the kerberos run below, which does post. It covers all fourteen runs
  // above, seven cases with two settings each.
  EXPECT_TRUE(sim.Requests().empty());

  // A kerberos vault's credential is its domain account: without a
  // krb5.conf named it is still created, the member empty.
  auto krb = kv.Run({"vault", "create", "kerberos", "--vaultname", "ad", "--domainRealm", "CORP"});
  EXPECT_EQ(krb.status, 0) << krb.err;
  // No complaint about opening a file may appear when none was named. A --kerberosConfig path that
  // is named but missing still fails, as in the cases above.
  EXPECT_EQ(krb.out.find("open"), std::string::npos) << krb.out;
  ASSERT_EQ(posts().size(), 1u);
  EXPECT_EQ(posts()[0].body,
            R"({"name":"ad","type":"kerberosConfig","vaultPayload":{"domainRealm":"CORP","domainUsername":"",)"
            R"("domainPassword":"","kerberosConfig":""}})");
}

TEST_F(VaultCreate, UnspecifiedFlagsAreSentEmptyAndRefusalsOnlyShowInTheAnswer) {
  auto r = kv.Run({"vault", "create", "password", "--vaultname", "p"});
  EXPECT_EQ(r.status, 0);
  // Flags that were not given are sent as empty strings and not left out. at() throws if nothing
  // was posted, where an index would read past the end.
  EXPECT_EQ(posts().at(0).body, R"({"name":"p","type":"password","vaultPayload":{"username":"","password":""}})");
  // The same name again: the appliance's refusal is printed, still exit 0.
  auto again = kv.Run({"vault", "create", "password", "--vaultname", "p"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "{\n  \"status\": false,\n  \"message\": \"Vault with name 'p' already exists\"\n}");
  // Not JSON: nothing to show.
  sim.InjectFault("POST", "/api/vault-service/v1/vault/", 502, "<html>bad gateway</html>", 1);
  EXPECT_EQ(kv.Run({"vault", "create", "password", "--vaultname", "q"}).out, "");
}

TEST_F(VaultCreate, BytesThatAreNotUtf8AreReplacedNotACrash) {
  // The length is given as 5 for the bytes a, b, FF, FE and c. The literal is split before the c
  // because a hex escape takes in every hex digit that follows, and c is one.
  std::string bin = file("bin.key", std::string("ab\xff\xfe" "c", 5));
  auto r = kv.Run({"vault", "create", "json", "--vaultname", "b", "--json", bin});
  EXPECT_EQ(r.status, 0) << r.err;
  // Each invalid byte is replaced by its own U+FFFD, which is EF BF BD in UTF-8, so two bytes in
  // the file become six in the body. The literal is split before the c for the same reason as
  // above.
  EXPECT_EQ(posts().at(0).body, "{\"name\":\"b\",\"type\":\"json\",\"vaultPayload\":{\"json\":\"ab\xEF\xBF\xBD\xEF\xBF\xBD" "c\"}}");
}

TEST_F(VaultCreate, SessionAndTransportFailures) {
  // A second Kvctl that never gets a session, while the fixture's own kv already has one.
  Kvctl fresh;
  auto none = fresh.Run({"vault", "create", "aws", "--vaultname", "a"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("ERROR: Not Logged in "), std::string::npos) << none.err;
  // The session is checked before any file is read.
  auto noFile = fresh.Run({"vault", "create", "ssh", "--vaultname", "k", "--sshkey", "missing.pem"});
  // The file does not exist either, so two failures compete here.
  EXPECT_EQ(noFile.status, 1);
  EXPECT_EQ(noFile.out, "");

  // Replaces the session from SetUp with one that points to port 1 on this machine, where no
  // server is expected to answer.
  kv.WriteSession("http://127.0.0.1:1", "t");
  auto down = kv.Run({"vault", "create", "aws", "--vaultname", "a"});
  // A server that cannot be reached exits with 2, so a caller can tell it from the 1 of a missing
  // session.
  EXPECT_EQ(down.status, 2);
  EXPECT_NE(down.err.find("127.0.0.1:1"), std::string::npos) << down.err;
  // The fixture's appliance sees nothing from any of the three runs: two had no session and the
  // third was aimed at another address.
  EXPECT_TRUE(sim.Requests().empty());
}

}  // namespace
