// The stand-in's vault service spoken to directly, as other clients of it
// (the smoke test, later families) rely on it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "appliance-sim/appliance.hpp"

namespace {

using nlohmann::json;

// Drives the vault endpoints of a simulated appliance over HTTP and checks status codes, paging,
// filtering and which payload members come back. googletest builds a new fixture for each test, so
// SetUp starts a separate appliance each time and counts such as totalCount cover only the vaults
// that test created. Requests go through call, which attaches the token; create and list build on
// it and return parsed JSON.
class VaultStore : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes googletest skip the test body, so no test runs without a
  // listening port.
  void SetUp() override { ASSERT_GT(sim.Start(), 0); }

  // Anything but POST or DELETE is sent as GET, and body matters only for POST. The Result is
  // false when no response arrived, so test it before reading the status.
  httplib::Result call(const std::string& method, const std::string& path, const std::string& body = "") {
    httplib::Client c(sim.BaseUrl());
    httplib::Headers h = {{"token", sim.Token()}};
    if (method == "POST") return c.Post(path, h, body, "application/json");
    if (method == "DELETE") return c.Delete(path, h);
    return c.Get(path, h);
  }
  // The status check is not fatal: after a mismatch the caller still gets the body. No response
  // gives null JSON, and a body that does not parse gives a discarded value, because the parse is
  // told not to throw.
  json create(const json& body, int expected = 201) {
    auto r = call("POST", "/api/vault-service/v1/vault/", body.dump());
    EXPECT_TRUE(r);
    if (!r) return json();
    EXPECT_EQ(r->status, expected) << r->body;
    return json::parse(r->body, nullptr, false);
  }
  // The query is appended as it stands, so it must bring its own "?"; an empty one asks for the
  // default page.
  json list(const std::string& query) {
    auto r = call("GET", "/api/vault-service/v1/vault/" + query);
    EXPECT_TRUE(r && r->status == 200);
    return r ? json::parse(r->body, nullptr, false) : json();
  }

  sim::Appliance sim;
};

TEST_F(VaultStore, CreateListAndDeleteKeepSecretsOut) {
  json created = create({{"name", "sv"}, {"type", "password"}, {"vaultPayload", {{"username", "u"}, {"password", "s3cret"}}}});
  std::string id = created.value("_id", "");
  ASSERT_FALSE(id.empty());
  create({{"name", "key"}, {"type", "sshkey"}, {"vaultPayload", {{"sshkey", "PRIVATE"}}}});

  // Two vaults exist by now, so a size and totalCount of 1 show that the filter applies to both.
  json page = list("?filter=password&limit=999");
  ASSERT_EQ(page["vaults"].size(), 1u);
  EXPECT_EQ(page["vaults"][0]["_id"], id);
  EXPECT_EQ(page["vaults"][0]["name"], "sv");
  EXPECT_EQ(page["vaults"][0]["username"], "u");
  EXPECT_EQ(page["totalCount"], 1);

  // Searching the whole serialized answer finds a leaked secret under whatever member name it
  // might appear.
  for (const char* q : {"?dependencies=true&limit=999", "", "?filter=sshkey&limit=999"}) {
    std::string text = list(q).dump();
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << q;
    EXPECT_EQ(text.find("PRIVATE"), std::string::npos) << q;
  }
  EXPECT_EQ(created.dump().find("s3cret"), std::string::npos);
  EXPECT_EQ(list("?dependencies=true&limit=999")["vaults"][0]["dependencies"], json({{"nodes", json::array()}}));

  auto del = call("DELETE", "/api/vault-service/v1/vault/" + id);
  ASSERT_TRUE(del);
  EXPECT_EQ(del->status, 200);
  EXPECT_TRUE(list("?filter=password&limit=999")["vaults"].empty());
  // Deleting the same id again is a 404, not a repeated success.
  EXPECT_EQ(call("DELETE", "/api/vault-service/v1/vault/" + id)->status, 404);
  EXPECT_EQ(call("GET", "/api/vault-service/v1/vault/" + id)->status, 404);
}

TEST_F(VaultStore, RefusesMalformedAndDuplicateVaults) {
  create({{"name", "a"}, {"type", "password"}, {"vaultPayload", {{"username", "u"}, {"password", "p"}}}});
  create({{"name", "a"}, {"type", "password"}, {"vaultPayload", {{"username", "u"}, {"password", "p"}}}}, 409);
  // This body lacks a password and also repeats a taken name; 400 instead of 409 shows that the
  // payload is checked before the name.
  create({{"name", "a"}, {"type", "password"}, {"vaultPayload", {{"username", "u"}}}}, 400);
  create({{"name", "a"}, {"type", "aws"}, {"vaultPayload", {{"awsSecretKey", 1}, {"awsAccessKey", "k"}}}}, 400);
  create({{"name", "a"}, {"type", "nosuch"}, {"vaultPayload", json::object()}}, 400);
  create({{"type", "password"}, {"vaultPayload", {{"username", "u"}, {"password", "p"}}}}, 400);
  auto r = call("POST", "/api/vault-service/v1/vault/", "not json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(json::parse(r->body)["status"], false);
  // The same name under another kind is a different vault.
  create({{"name", "a"}, {"type", "aws"}, {"vaultPayload", {{"awsSecretKey", "s"}, {"awsAccessKey", "k"}}}});

  // Stray payload members are dropped, not stored over the record's own.
  json stray = create({{"name", "s"}, {"type", "password"},
                       {"vaultPayload", {{"username", "u"}, {"password", "p"}, {"vaultId", 5}, {"discriminator", 5},
                                         {"osType", 7}, {"userId", "x"}}}});
  // If the stray 5 had been stored, value would throw, since a number does not convert to the
  // string default.
  EXPECT_EQ(stray.value("discriminator", ""), "password") << stray.dump();
  EXPECT_FALSE(stray.contains("vaultId"));
  EXPECT_FALSE(stray.contains("osType"));
  EXPECT_EQ(list("?filter=password&limit=999&type=linux")["vaults"].size(), 0u);
}

TEST_F(VaultStore, BuildboxesKeepANumericPortAndFilterByOsType) {
  // The key vault must exist first, because the build box refers to it by id in vaultId.
  std::string ssh = create({{"name", "k"}, {"type", "sshkey"}, {"vaultPayload", {{"sshkey", "K"}}}})["_id"];
  json box = {{"name", "bb"}, {"type", "buildBox"},
              {"vaultPayload", {{"port", "22"}, {"host", "10.0.0.9"}, {"vaultId", ssh}, {"buildBoxUsername", "b"},
                                {"connectionType", "SSH"}, {"osType", "Linux"}}}};
  std::string id = create(box)["_id"];
  box["vaultPayload"]["port"] = "twenty-two";
  // A new name keeps the refusal from being put down to a duplicate.
  box["name"] = "bad";
  create(box, 400);
  // The port is made valid again so that the unknown vaultId is the only thing left to refuse.
  box["vaultPayload"]["port"] = "22";
  box["vaultPayload"]["vaultId"] = "no-such-vault";
  create(box, 400);

  json detail = json::parse(call("GET", "/api/vault-service/v1/vault/" + id)->body);
  // The port was sent as the string "22" and comes back as a number.
  EXPECT_EQ(detail["port"], 22);
  EXPECT_EQ(detail["vaultId"], ssh);
  // The box was stored with "Linux", so this match ignores case.
  EXPECT_EQ(list("?filter=buildBox&limit=999&type=linux")["vaults"].size(), 1u);
  EXPECT_TRUE(list("?filter=buildBox&limit=999&type=Windows")["vaults"].empty());
}

TEST_F(VaultStore, DefaultPageAndKerberosDetail) {
  // Twelve vaults at ten a page make two pages, the second holding the remaining two.
  for (int i = 0; i < 12; ++i) {
    std::string name = "d";
    name += std::to_string(i);
    create({{"name", name}, {"type", "dataDog"}, {"vaultPayload", {{"apiKey", "k"}}}});
  }
  json page = list("");
  EXPECT_EQ(page["vaults"].size(), 10u);
  EXPECT_EQ(page["totalCount"], 12);
  EXPECT_EQ(page["totalPages"], 2);
  EXPECT_EQ(list("?page=2")["vaults"].size(), 2u);
  EXPECT_EQ(call("GET", "/api/vault-service/v1/vault/?limit=0")->status, 400);

  std::string id = create({{"name", "ad"}, {"type", "kerberosConfig"},
                           {"vaultPayload", {{"domainRealm", "CORP"}, {"domainUsername", "svc"},
                                             {"domainPassword", "pw!"}, {"kerberosConfig", "[realms]"}}}})["_id"];
  json k = json::parse(call("GET", "/api/vault-service/v1/vault/" + id)->body);
  EXPECT_EQ(k["domainRealm"], "CORP");
  EXPECT_EQ(k["kerberosConfig"], "[realms]");
  // An optional member that was not sent reads back as an empty string, while the password is left
  // out altogether.
  EXPECT_EQ(k["domainControllerIP"], "");
  EXPECT_FALSE(k.contains("domainPassword"));
}

}  // namespace
