// `vault list` (table or JSON, one vault by id) and `vault delete`.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include "appliance-sim/appliance.hpp"
#include "cli/harness.hpp"
#include "commands/vaults/lookups.hpp"

namespace {

using harness::Kvctl;

// Checks how vaults are listed, fetched by id and deleted by name, against a simulated appliance
// that starts empty for each test. Most tests seed through create(), which runs the real command,
// reads the new id back from the JSON listing and clears the request log, so the requests they
// count are their own. Expected tables and paths are built from those ids.
class VaultList : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(sim.Start(), 0);
    kv.WriteSession(sim.BaseUrl(), sim.Token());
  }
  // Creates through the command and returns the new vault's id.
  std::string create(const std::string& kind, const std::string& name) {
    kv.Run({"vault", "create", kind, "--vaultname", name});
    auto all = sim.Requests();
    // The create's POST is the last request so far. Its body gives the type as it is stored, which
    // can differ from the command word: datadog is sent as dataDog.
    auto body = nlohmann::json::parse(all.back().body);
    EXPECT_EQ(body["name"], name);
    // Not every kind prints its answer (aws prints nothing), so the id is taken from the listing
    // instead.
    auto listed = nlohmann::json::parse(kv.Run({"vault", "list", "--output", "json"}).out);
    std::string id;
    for (const auto& v : listed["vaults"]) {
      // Name and type must both match because the delete test stores two vaults called x. If
      // several fit, the last one wins.
      if (v["name"] == name && v["type"] == body["type"]) id = v["_id"].get<std::string>();
    }
    EXPECT_FALSE(id.empty()) << name;
    sim.ClearRequests();
    return id;
  }
  std::vector<sim::RecordedRequest> requests(const std::string& method) const { return sim.Requests(method); }

  sim::Appliance sim;
  Kvctl kv;
};

TEST_F(VaultList, TableListsTheDefaultPageInOrderWithATokenOnlyGet) {
  std::string a = create("password", "alpha");
  std::string b = create("aws", "beta");
  // "" stands for leaving the flag out. JSON in capitals still gives the table, so the output word
  // is matched with regard to case.
  for (const char* output : {"", "table", "JSON"}) {
    sim.ClearRequests();
    auto r = output[0] ? kv.Run({"vault", "list", "--output", output}) : kv.Run({"vault", "list"});
    EXPECT_EQ(r.status, 0) << output;
    // The ID column is 26 wide: an id of 24 characters plus a space on each side. Headers are
    // centred and cells are left-aligned.
    EXPECT_EQ(r.out,
              "+-------+----------+--------------------------+\n"
              "| NAME  |   TYPE   |            ID            |\n"
              "+-------+----------+--------------------------+\n"
              "| alpha | password | " + a + " |\n"
              "| beta  | aws      | " + b + " |\n"
              "+-------+----------+--------------------------+\n")
        << output;
    auto gets = requests("GET");
    ASSERT_EQ(gets.size(), 1u);
    // No query is sent, so the appliance chooses the page size.
    EXPECT_EQ(gets[0].target, "/api/vault-service/v1/vault/");
    EXPECT_EQ(gets[0].Header("token"), sim.Token());
    // A missing header reads as an empty string: table mode sends the token but no content type.
    EXPECT_EQ(gets[0].Header("content-type"), "");
  }
}

TEST_F(VaultList, OneVaultByIdAndAnEmptyApplianceShowOneRow) {
  auto empty = kv.Run({"vault", "list"});
  // With no vaults the table still has one blank row, not just a header.
  EXPECT_EQ(empty.out,
            "+------+------+----+\n"
            "| NAME | TYPE | ID |\n"
            "+------+------+----+\n"
            "|      |      |    |\n"
            "+------+------+----+\n");

  std::string a = create("password", "alpha");
  // A second vault, so that a single row proves the id was used.
  create("datadog", "other");
  auto one = kv.Run({"vault", "list", "--vaultId", a});
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.out,
            "+-------+----------+--------------------------+\n"
            "| NAME  |   TYPE   |            ID            |\n"
            "+-------+----------+--------------------------+\n"
            "| alpha | password | " + a + " |\n"
            "+-------+----------+--------------------------+\n");
  EXPECT_EQ(sim.Requests().back().target, "/api/vault-service/v1/vault/" + a);

  // An id names one vault, never another path or a query.
  kv.Run({"vault", "list", "--vaultId", "../x?filter=aws"});
  // The slash and the question mark are encoded as %2F and %3F, so the text cannot change the path
  // or start a query; = is left as it is.
  EXPECT_EQ(sim.Requests().back().target, "/api/vault-service/v1/vault/..%2Fx%3Ffilter=aws");
}

TEST_F(VaultList, KerberosLookupReadsOneVaultByItsIdAlone) {
  auto r = kv.Run({"vault", "create", "kerberos", "--vaultname", "ad", "--domainRealm", "CORP", "--domainUsername",
                   "svc", "--domainPassword", "pw!"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string id;
  auto listed = nlohmann::json::parse(kv.Run({"vault", "list", "--output", "json"}).out);
  for (const auto& v : listed["vaults"]) {
    if (v["name"] == "ad") id = v["_id"].get<std::string>();
  }
  ASSERT_FALSE(id.empty());

  // In-process, with the session of the fixture's HOME.
  const char* old = getenv("HOME");
  // Copied before setenv, which may make the pointer from getenv invalid.
  std::string saved = old ? old : "";
  // The lookup runs inside the test process and finds its session through HOME, so HOME points at
  // the fixture's home for just these two calls.
  setenv("HOME", kv.home().c_str(), 1);
  vaults::KerberosVaultDetail found, odd;
  std::string err = vaults::GetKerberosVaultByID(id, found);
  vaults::GetKerberosVaultByID("../" + id, odd);
  // Restored before any check, and unset if it was unset before, so later tests in this process
  // see the old environment.
  if (old) setenv("HOME", saved.c_str(), 1); else unsetenv("HOME");

  EXPECT_EQ(err, "");
  EXPECT_EQ(found._id, id);
  EXPECT_EQ(found.domainRealm, "CORP");
  EXPECT_EQ(found.domainUsername, "svc");
  EXPECT_EQ(sim.Requests().back().target, "/api/vault-service/v1/vault/..%2F" + id);
  // The encoded id names no vault, so the result keeps its empty id.
  EXPECT_EQ(odd._id, "");
}

TEST_F(VaultList, JsonModePrintsTheAnswerReindented) {
  create("password", "alpha");
  auto r = kv.Run({"vault", "list", "--output", "json"});
  EXPECT_EQ(r.status, 0);
  // Only the start is pinned. The limit of 10 is the page size used when the request names none.
  EXPECT_EQ(r.out.rfind("{\n  \"limit\": 10,\n  \"totalCount\": 1,\n", 0), 0u) << r.out;
  EXPECT_EQ(nlohmann::json::parse(r.out)["vaults"][0]["name"], "alpha");
  // Unlike table mode, JSON mode sends a content type with its GET.
  EXPECT_EQ(sim.Requests().back().Header("content-type"), "application/json");
}

TEST_F(VaultList, AnswersThatAreNotAVaultArePrintedRaw) {
  // The first body is not JSON; the second is, but its name is a number where text is needed. Both
  // are printed as received plus a newline, and the 502 does not change the exit status.
  for (const char* body : {"<html>bad gateway</html>", R"({"name":42})"}) {
    sim.InjectFault("GET", "/api/vault-service/v1/vault/", 502, body, 1);
    auto r = kv.Run({"vault", "list"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(body) + "\n");
  }
}

TEST_F(VaultList, TransportFailuresExitTwoInEitherForm) {
  const std::string down = harness::UnusedLoopbackUrl();
  kv.WriteSession(down, "t");
  for (const auto& form :
       {std::vector<std::string>{"vault", "list"}, std::vector<std::string>{"vault", "list", "--output", "json"}}) {
    auto r = kv.Run(form);
    EXPECT_EQ(r.status, 2) << form.size() << ": " << r.err;
    EXPECT_EQ(r.out, "") << form.size();
    EXPECT_EQ(r.err.rfind("Get \"" + down + "/api/vault-service/v1/vault/\": ", 0), 0u) << r.err;
  }

  Kvctl fresh;
  auto none = fresh.Run({"vault", "list"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("ERROR: Not Logged in "), std::string::npos);
}

TEST_F(VaultList, DeleteRemovesTheLastVaultWithThatExactName) {
  // Two vaults share the name x and a third is called X, which tests both the choice among
  // duplicates and the exact match.
  std::string first = create("password", "x");
  std::string last = create("aws", "x");
  create("datadog", "X");
  auto r = kv.Run({"vault", "delete", "--name", "x"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "{\n  \"status\": true,\n  \"message\": \"Vault deleted successfully\"\n}");
  auto dels = requests("DELETE");
  ASSERT_EQ(dels.size(), 1u);
  // Of the two matches, the one created later is deleted.
  EXPECT_EQ(dels[0].target, "/api/vault-service/v1/vault/" + last);
  // The lookup asks for up to 999 vaults, so a name beyond the default page of 10 can still be
  // found.
  EXPECT_EQ(requests("GET").at(0).target, "/api/vault-service/v1/vault/?dependencies=true&limit=999");

  std::string remaining = kv.Run({"vault", "list"}).out;
  // The names are the same, so only the ids can show which vault is left.
  EXPECT_NE(remaining.find(first), std::string::npos);
  EXPECT_EQ(remaining.find(last), std::string::npos);
}

TEST_F(VaultList, DeleteSendsNothingWithoutAMatchAndStaysInsideTheVaultPath) {
  create("password", "Prod");
  auto r = kv.Run({"vault", "delete", "--name", "prod"});
  EXPECT_EQ(r.status, 0);
  // Prod exists, but prod does not match it, and the lookup ends without a DELETE.
  EXPECT_EQ(r.out, "✗ Vault 'prod' not found; nothing was deleted.\n");
  EXPECT_TRUE(requests("DELETE").empty());

  // Without this, the requests of the run above would spoil the check that a bare delete sends
  // nothing, not even the lookup.
  sim.ClearRequests();
  auto usage = kv.Run({"vault", "delete"});
  EXPECT_EQ(usage.out, "Invalid usage. Please supply a valid name\n");
  EXPECT_TRUE(sim.Requests().empty());

  // The listed id stays inside the vault path; a match without one deletes nothing.
  struct Case {
    // An empty target means that no DELETE is expected, and out is compared only in that case. In
    // the second row the last y has no id; the command must stop there and not fall back to a1.
    std::string listing, out, target;
  } cases[] = {
      {R"({"vaults":[{"_id":"../../core-engine/v1/nodes/n1","name":"y"}]})", "",
       "/api/vault-service/v1/vault/..%2F..%2Fcore-engine%2Fv1%2Fnodes%2Fn1"},
      {R"({"vaults":[{"_id":"a1","name":"y"},{"name":"y"}]})",
       "✗ Vault 'y' has no id in the appliance's answer; nothing was deleted.\n", ""},
  };
  for (const auto& c : cases) {
    sim.ClearRequests();
    // Supplies the listing that delete searches, so the row's vaults need not exist in the
    // simulator.
    sim.InjectFault("GET", "/api/vault-service/v1/vault/", 200, c.listing, 1);
    auto r = kv.Run({"vault", "delete", "--name", "y"});
    EXPECT_EQ(r.status, 0);
    auto dels = requests("DELETE");
    if (c.target.empty()) {
      EXPECT_EQ(r.out, c.out);
      EXPECT_TRUE(dels.empty());
    } else {
      ASSERT_EQ(dels.size(), 1u) << c.listing;
      EXPECT_EQ(dels[0].target, c.target);
    }
  }

  // A listing that is not JSON is an empty list, not a crash.
  sim.InjectFault("GET", "/api/vault-service/v1/vault/", 200, "<html></html>", 1);
  // Prod is still stored, so "not found" can only come from the unreadable listing.
  auto garbled = kv.Run({"vault", "delete", "--name", "Prod"});
  EXPECT_EQ(garbled.status, 0);
  EXPECT_EQ(garbled.out, "✗ Vault 'Prod' not found; nothing was deleted.\n");
  // The log was not cleared again; this holds because the last row of the table sends no DELETE
  // either.
  EXPECT_TRUE(requests("DELETE").empty());
}

}  // namespace
