// Decoding of vault answers and the name matching behind the vault lookups.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "commands/vaults/lookups.hpp"

namespace {

// The vault commands read their pages strictly.
using base::DecodeStrictRecord;

vaults::SSHVaults page(const char* text) {
  vaults::SSHVaults p;
  DecodeStrictRecord(base::ParseJson(text), p);
  return p;
}

TEST(VaultPage, DecodesItemsAndDependencies) {
  vaults::GetGenericVaults p;
  bool ok = DecodeStrictRecord(base::ParseJson(R"({"limit":999,"totalCount":1,"totalPages":1,"currentPage":1,
      "vaults":[{"discriminator":"sshkey","_id":"a1","name":"k","type":"sshkey","extra":7,
      "dependencies":{"nodes":[{"modelName":"node","bastion":true,"name":"web","referenceId":"n1"}]}}]})"),
                            p);
  EXPECT_TRUE(ok);
  EXPECT_EQ(p.limit, 999);
  ASSERT_EQ(p.vaults.size(), 1u);
  EXPECT_EQ(p.vaults[0]._id, "a1");
  EXPECT_EQ(p.vaults[0].type, "sshkey");
  ASSERT_EQ(p.vaults[0].dependencies.nodes.size(), 1u);
  EXPECT_TRUE(p.vaults[0].dependencies.nodes[0].bastion);
  EXPECT_EQ(p.vaults[0].dependencies.nodes[0].referenceId, "n1");
}

TEST(VaultPage, MismatchesFailTheDecodeButKeepWhatDecoded) {
  vaults::PasswordVaults p;
  EXPECT_FALSE(DecodeStrictRecord(base::ParseJson(R"({"limit":"ten","vaults":[{"_id":"a","name":5},{"_id":"b","name":"y"}]})"), p));
  ASSERT_EQ(p.vaults.size(), 2u);
  EXPECT_EQ(p.vaults[0]._id, "a");
  EXPECT_EQ(p.vaults[0].name, "");
  EXPECT_EQ(p.vaults[1].name, "y");

  for (const char* bad : {"", "<html>", "[1,2]", "42"}) {
    vaults::AWSVaults empty;
    EXPECT_FALSE(DecodeStrictRecord(base::ParseJson(bad), empty)) << bad;
    EXPECT_TRUE(empty.vaults.empty()) << bad;
  }
}

// The all-vaults answer as name completion reads it: never fatal, and only
// the items that are records count.
TEST(VaultPage, AllVaultsFromAnyAnswer) {
  struct Case {
    const char* answer;
    const char* names;
  } cases[] = {
      {R"({"vaults":[{"name":"a","_id":"1"},{"name":"b","dependencies":7}]})", "a,b,"},
      {R"({"vaults":[1,"x",null,{"name":"a"},[],{"name":5},{"_id":"2"}]})", "a,,,"},
      {R"({"limit":"ten","vaults":[{"name":"a"}]})", "a,"},
      {R"({"vaults":{"name":"a"}})", ""},
      {R"({"vaults":null})", ""},
      {R"([{"name":"a"}])", ""},
      {"", ""},
      {"<html>", ""},
  };
  for (const auto& c : cases) {
    std::string names;
    for (const auto& v : vaults::AllVaultsFrom(c.answer).vaults) names += v.name + ",";
    EXPECT_EQ(names, c.names) << c.answer;
  }
}

TEST(VaultMatching, NamesAreExactAndCaseSensitive) {
  auto p = page(R"({"vaults":[{"_id":"1","name":"Prod"},{"_id":"2","name":"prod"},{"_id":"3","name":"prod"}]})");
  // Two vaults are named "prod"; the earlier one, with id 2, wins.
  EXPECT_EQ(vaults::FirstIdNamed(p, "prod"), "2");
  EXPECT_EQ(vaults::FirstIdNamed(p, "Prod"), "1");
  EXPECT_EQ(vaults::FirstIdNamed(p, "PROD"), std::nullopt);
  EXPECT_EQ(vaults::FirstIdNamed(p, "pro"), std::nullopt);
}

TEST(VaultMatching, ResolveTakesTheFirstItemMatchingByNameOrId) {
  // The items are taken in order and each is tested by name and by id. Searching all names first
  // would return id3 for "x".
  auto p = page(R"({"vaults":[{"_id":"x","name":"first"},{"_id":"id2","name":"second"},{"_id":"id3","name":"x"}]})");
  EXPECT_EQ(vaults::ResolveIdByNameOrId(p, "id2"), "id2");
  EXPECT_EQ(vaults::ResolveIdByNameOrId(p, "second"), "id2");
  // "x" names the third vault but is the id of the first, which comes earlier.
  EXPECT_EQ(vaults::ResolveIdByNameOrId(p, "x"), "x");
  EXPECT_EQ(vaults::ResolveIdByNameOrId(p, "Second"), std::nullopt);
}

TEST(KerberosVault, DecodesTheDetailAndReportsAnswersThatAreNotJson) {
  vaults::KerberosVaultDetail d;
  EXPECT_EQ(vaults::DecodeKerberosVault(R"({"_id":"k1","name":"ad","type":"kerberosConfig","domainRealm":"CORP.EXAMPLE",
      "domainUsername":"svc","domainControllerIP":"10.0.0.5","kerberosConfig":"[libdefaults]"})",
                                        d),
            "");
  EXPECT_EQ(d.domainRealm, "CORP.EXAMPLE");
  EXPECT_EQ(d.domainControllerIP, "10.0.0.5");
  EXPECT_EQ(d.kerberosConfig, "[libdefaults]");

  // The same object is used again while still holding the first answer, so the empty fields below
  // prove that a failed decode clears old values.
  EXPECT_NE(vaults::DecodeKerberosVault("", d), "");
  EXPECT_EQ(d._id, "");
  EXPECT_EQ(d.domainRealm, "");
}

TEST(KerberosVault, WithoutASessionFileTheErrorIsReturnedNotFatal) {
  // The process id keeps parallel runs apart. The folder is empty, so no session can be found
  // below it.
  auto dir = std::filesystem::temp_directory_path() / ("kv-krb-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const char* old = getenv("HOME");
  // Copied at once, because the pointer from getenv may become invalid when setenv changes the
  // variable.
  std::string saved = old ? old : "";
  setenv("HOME", dir.c_str(), 1);
  vaults::KerberosVaultDetail d;
  std::string err = vaults::GetKerberosVaultByID("k1", d);
  // HOME is put back before the checks, and unset if it was not there, since an empty HOME is not
  // the same as none.
  if (old) setenv("HOME", saved.c_str(), 1); else unsetenv("HOME");
  std::filesystem::remove_all(dir);
  EXPECT_NE(err.find("config.json"), std::string::npos) << err;
  EXPECT_EQ(d._id, "");
  EXPECT_EQ(d.name, "");
}

}  // namespace
