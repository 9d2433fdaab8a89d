// Image tag rewriting, the Base64 check of cluster descriptions, and the
// first- and last-match rules over decoded deployment-service answers.
#include <gtest/gtest.h>

#include "commands/eks/blueprints.hpp"
#include "commands/pellam/add_byoc_cluster.hpp"
#include "commands/pellam/records.hpp"
#include "commands/pellam/update_containers.hpp"
#include "appliance_api/appliance_client.hpp"

namespace {

TEST(ReplaceImageTag, TagsRegistryPortsAndPlainNames) {
  struct Case {
    const char* image;
    const char* want;
  } cases[] = {
      {"repo/app:1.0", "repo/app:1.1"},
      {"repo/app", "repo/app:1.1"},
      {"app", "app:1.1"},
      {"host:5000/app", "host:5000/app:1.1"},  // a port is not a tag
      {"host:5000/team/app:2.0-rc", "host:5000/team/app:1.1"},
      {"", ":1.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(pellam::ReplaceImageTag(c.image, "1.1"), c.want) << c.image;
}

TEST(Base64Error, AcceptsPaddedTextAndNamesTheFirstBadByte) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"", ""},
      {"YWJj", ""},
      {"YWI=", ""},
      {"YQ==", ""},
      {"YWJj\r\nYWI=\n", ""},
      {"YWJ", "illegal base64 data at input byte 0"},
      {"YWJjY", "illegal base64 data at input byte 4"},
      {"YW*j", "illegal base64 data at input byte 2"},
      {"Y===", "illegal base64 data at input byte 1"},
      {"YQ=a", "illegal base64 data at input byte 3"},
      {"YQ==YWJj", "illegal base64 data at input byte 4"},
      {"YW-_", "illegal base64 data at input byte 2"},  // the URL alphabet is not accepted
  };
  for (const auto& c : cases) EXPECT_EQ(pellam::base64Error(c.text), c.want) << c.text;
}

TEST(PellamRecords, LastMatchSearchesAndUndecodableAnswers) {
  auto apps = pellam::DecodeBlueprints(
      R"({"status":true,"data":[{"_id":"a1","name":"shop"},{"_id":"a2","name":"Shop"},{"_id":"a3","name":"shop","versionCount":"x"}]})");
  ASSERT_EQ(apps.data.size(), 3u);
  EXPECT_EQ(pellam::lastApplicationId(apps, "shop"), "a3");
  EXPECT_EQ(pellam::lastApplicationId(apps, "SHOP"), "");

  auto versions = pellam::DecodeBlueprintVersions(
      R"({"data":[{"_id":"v1","version":"1.0","namespace":"n1"},{"_id":"v2","version":"1.0","namespace":"n2"}]})");
  EXPECT_EQ(pellam::lastVersionId(versions, "1.0"), "v2");
  EXPECT_EQ(versions.data[0].namespace_, "n1");

  auto clusters = pellam::DecodeBYOCClusters(R"({"clusters":[{"_id":"c1","name":"x"},{"_id":"c2","name":"x"}],"count":2})");
  EXPECT_EQ(pellam::lastClusterId(clusters, "x"), "c2");
  EXPECT_EQ(clusters.count, 2);

  for (const char* bad : {"", "<html>", "[1,2]", "null"}) {
    EXPECT_TRUE(pellam::DecodeBlueprints(bad).data.empty()) << bad;
    EXPECT_TRUE(pellam::DecodeWorkloadList(bad).list.empty()) << bad;
    EXPECT_TRUE(eks::DecodeEKSBlueprints(bad).empty()) << bad;
  }
  auto workloads = pellam::DecodeWorkloadList(R"({"list":[{"_id":"w1","environment":"qa","statusMessage":["a","b"]}]})");
  ASSERT_EQ(workloads.list.size(), 1u);
  EXPECT_EQ(workloads.list[0].statusMessage, (std::vector<std::string>{"a", "b"}));
}

TEST(PellamRecords, PlaceholdersAreFilledAsOnePathSegmentEach) {
  const appliance_api::ApplianceClient api("http://h", "");
  EXPECT_EQ(api.Url(appliance_api::FillSegments<appliance_api::kDownloadHelmChart>({{"applicationId", "a/b"}, {"bluePrintId", ""}})),
            "http://h/api/pellam-service/downloadHelmChart/a%2Fb/");
  EXPECT_EQ(api.Url(appliance_api::FillSegments<appliance_api::kGetWorkloadList>({{"application_id", "x?y"}})),
            "http://h/api/pellam-service/app/deployment/listByApp/x%3Fy?status=success,failed,inprogress,pending,deleted");
}

}  // namespace
