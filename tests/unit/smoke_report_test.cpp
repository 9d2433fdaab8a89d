#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/discover/add_node.hpp"
#include "commands/smoketest/records.hpp"
#include "commands/smoketest/report.hpp"

using smoketest::checkResult;
using smoketest::snippet;

TEST(SmokeSnippet, TrimsJoinsLinesAndCutsAt160Bytes) {
  struct Case {
    std::string body, want;
  } cases[] = {
      {"", ""},
      {"  \n\t{\"error\":\"boom\"}\r\n ", "{\"error\":\"boom\"}"},
      {"line one\nline two\r\nline three\rfour", "line one line two line three four"},
      {std::string(160, 'x'), std::string(160, 'x')},
      {std::string(161, 'x'), std::string(160, 'x') + "…"},
      {std::string(500, 'y') + "\n", std::string(160, 'y') + "…"},
  };
  for (const auto& c : cases) EXPECT_EQ(snippet(c.body), c.want) << c.body;
}

TEST(SmokeSnippet, NeverSplitsACharacter) {
  // "é" is two bytes: 159 ASCII bytes put its second byte at 161.
  std::string body = std::string(159, 'a') + "é" + "tail";
  EXPECT_EQ(snippet(body), std::string(159, 'a') + "…");
  // A four-byte character straddling the limit is dropped whole.
  body = std::string(158, 'a') + "😀" + "tail";
  EXPECT_EQ(snippet(body), std::string(158, 'a') + "…");
  // One that ends exactly at the limit is kept.
  body = std::string(156, 'a') + "😀" + "tail";
  EXPECT_EQ(snippet(body), std::string(156, 'a') + "😀" + "…");
  // Bytes that are not UTF-8 are cut where they fall.
  body = std::string(150, 'a') + std::string(20, '\x80');
  EXPECT_EQ(snippet(body).size(), 160 + std::string("…").size());
}

namespace {
std::vector<checkResult> rows() {
  return {
      {"Login / token valid", "PASS", "authenticated; core-engine and DB reachable", {}, 12},
      {"Add sample vault", "FAIL", "vault create returned HTTP 500", {}, 123456},
      {"Add sample host (creates project)", "WARN", "", {}, 0},
  };
}
}  // namespace

TEST(SmokeTable, BoxedRowsWithDetailsAndTheFailureSummary) {
  std::string rule;
  for (int i = 0; i < 78; ++i) rule += "─";
  EXPECT_EQ(smoketest::tableText(rows(), 1),
            "┌" + rule + "\n"
            "│ 1. Login / token valid                [ PASS ]     12ms\n"
            "│      └─ authenticated; core-engine and DB reachable\n"
            "│ 2. Add sample vault                   [ FAIL ]  123456ms\n"
            "│      └─ vault create returned HTTP 500\n"
            "│ 3. Add sample host (creates project)  [ WARN ]      0ms\n"
            "└" + rule + "\n"
            "\n"
            "✗ SMOKE TEST FAILED — 1 of 3 checks failed.\n");
}

TEST(SmokeTable, PassSummaryCountsAllRows) {
  std::vector<checkResult> green(7, {"List projects", "PASS", "", {}, 1});
  std::string t = smoketest::tableText(green, 0);
  EXPECT_TRUE(t.ends_with("──\n\n✓ SMOKE TEST PASSED — 7/7 checks green. Appliance is working.\n")) << t;
}

TEST(SmokeJson, MembersInOrderAndInvalidBytesReplaced) {
  auto r = rows();
  r[1].detail = "add host returned HTTP 500: <b>\xff</b>";
  std::string text = smoketest::jsonText(r, 1);
  ASSERT_TRUE(text.ends_with("}\n"));
  EXPECT_TRUE(text.starts_with("{\n  \"passed\": false,\n  \"total\": 3,\n  \"failed\": 1,\n  \"checks\": [\n    {\n"
                               "      \"step\": \"Login / token valid\",\n      \"status\": \"PASS\",\n"))
      << text;
  auto j = nlohmann::json::parse(text);
  EXPECT_EQ(j["checks"][0]["latencyMs"], 12);
  EXPECT_EQ(j["checks"][1]["detail"], "add host returned HTTP 500: <b>\xEF\xBF\xBD</b>");
  EXPECT_EQ(j["checks"][2]["detail"], "");
  EXPECT_FALSE(j["checks"][0].contains("latency"));
}

TEST(SmokeRecords, AnswersDecodeLikeRecords) {
  using smoketest::decodeHosts;
  using smoketest::decodeVaultList;
  using smoketest::decodeWaves;
  auto waves = decodeWaves(R"({"status":true,"data":[{"name":"a","extra":1},{"name":"b"}],"more":{}})");
  ASSERT_TRUE(waves);
  EXPECT_TRUE(waves->status);
  ASSERT_EQ(waves->data.size(), 2u);
  EXPECT_EQ(waves->data[1].name, "b");
  EXPECT_TRUE(decodeWaves("null"));
  EXPECT_TRUE(decodeWaves(R"({"data":null})"));
  for (const char* bad : {"", "<html>", "[]", R"("x")", R"({"status":"yes"})", R"({"data":{}})",
                          R"({"data":[{"name":5}]})", R"({"data":[1]})"}) {
    EXPECT_FALSE(decodeWaves(bad)) << bad;
  }
  auto hosts = decodeHosts(R"({"status":true,"data":[{"_id":"h1","alias":"x","host":"10.0.0.1"}]})");
  ASSERT_TRUE(hosts);
  EXPECT_EQ(hosts->data[0].id, "h1");
  EXPECT_EQ(hosts->data[0].alias, "x");
  EXPECT_FALSE(decodeHosts(R"({"data":[{"_id":7}]})"));
  auto vaults = decodeVaultList(R"({"vaults":[{"_id":"v1","name":"n","type":"password"}]})");
  ASSERT_TRUE(vaults);
  EXPECT_EQ(vaults->vaults[0].id, "v1");
  EXPECT_FALSE(decodeVaultList(R"({"vaults":"none"})"));
}

TEST(SmokeRecords, RequestBodiesKeepMemberOrder) {
  EXPECT_EQ(smoketest::encodeVaultCreate("v", "u", "p\"w"),
            R"({"name":"v","type":"password","vaultPayload":{"username":"u","password":"p\"w"}})");
  smoketest::nodeItem n{"al", "WinRM", "10.0.0.9", "windows", 5986, "adm", "vid", true};
  EXPECT_EQ(discover::nodeStrPayload("proj", n),
            R"({"applicationName":"proj","nodes":[{"alias":"al","connectionType":"WinRM","host":"10.0.0.9",)"
            R"("osType":"windows","port":5986,"username":"adm","vaultId":"vid","winrmSchemeIsSecure":true}]})");
}
