// discover local --inventory: parsing stops before any host is contacted;
// each host runs as a child of its own, in turn, and failures are summed up.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "cli/harness.hpp"
#include "cli/offline_support.hpp"
#include "cli/raw_peer.hpp"

namespace {

using harness::Kvctl;
namespace fs = std::filesystem;

TEST(OfflineBulk, InventoryErrorsStopBeforeAnyHost) {
  Kvctl kv;
  const std::string inv = kv.home() + "/inventory.csv";
  struct Case {
    std::string csv;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"osType,host,username,secret\nlinux,10.0.0.5,root\n",
       "inventory line 2: expected at least osType,host,username,secret"},
      {"# only\n# comments\n", "no hosts found in inventory " + inv},
      {"linux,10.0.0.5,root,pw\nsolaris,h,u,s\n", "inventory line 2: osType must be 'linux' or 'windows', got \"solaris\""},
  };
  for (const auto& c : cases) {
    harness::WriteText(inv, c.csv);
    auto r = kv.Run({"discover", "local", "--inventory", inv});
    EXPECT_EQ(r.status, 1) << c.error;
    EXPECT_TRUE(r.err.ends_with(" " + c.error + "\n")) << r.err;
    EXPECT_EQ(r.err.find("Host 1 of"), std::string::npos) << r.err;
  }
  auto r = kv.Run({"discover", "local", "--inventory", kv.home() + "/absent.csv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.ends_with(" open " + kv.home() + "/absent.csv: no such file or directory\n")) << r.err;
}

TEST(OfflineBulk, EveryHostRunsInTurnAndFailuresAreSummedUp) {
  Kvctl kv;
  ASSERT_TRUE(offline_support::MakeToolArchives(kv.home() + "/.korvel"));
  const std::string out = kv.home() + "/results";
  fs::create_directories(out);
  harness::WriteText(out + "/result-old.zip", "old");
  const std::string keyFile = kv.home() + "/host2.key";
  harness::WriteText(keyFile, "-----BEGIN OPENSSH PRIVATE KEY-----\nbroken\n-----END OPENSSH PRIVATE KEY-----\n");
  const std::string p1 = std::to_string(rawpeer::ClosedPort());
  const std::string p2 = std::to_string(rawpeer::ClosedPort());
  const std::string inv = kv.home() + "/inventory.csv";
  harness::WriteText(inv, "osType,host,username,secret,port\n"
                          "linux,127.0.0.1,root,pw," + p1 + "\n"
                          "LINUX, 127.0.0.1:" + p2 + ",root," + keyFile + ",22\n"
                          "windows,win1,administrator,pw,5985\n");
  // An inherited secret is replaced by each host's own.
  auto r = kv.Run({"discover", "local", "--inventory", inv, "--out-dir", out, "--clean", "--node", "ignored"},
                  {{"KV_DEBUG", "true"}, {"KV_OFFLINE_SECRET", "-----BEGIN inherited --END"}});
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> inOrder = {
      "INFO: ************* Korvel - Bulk offline discovery for 3 host(s) *************\n",
      "INFO: Cleaned 1 previous result file(s) from " + out + "\n",
      "INFO: Results will be stored in: " + out + "\n",
      "INFO: Host 1 of 3: offline discovery on 127.0.0.1 (linux)\n",
      "DEBUG: SSH password based secret detected for node: 127.0.0.1:" + p1 + "\n",
      "ERROR: unable to connect:  ssh: connect to 127.0.0.1:" + p1,
      "INFO: 127.0.0.1 - FAILED: exit status 1\n",
      "INFO: Host 2 of 3: offline discovery on 127.0.0.1:" + p2 + " (linux)\n",
      "DEBUG: SSH Key based secret detected for node: 127.0.0.1:" + p2 + "\n",
      "ERROR: The private key is not valid: ",
      "INFO: Host 3 of 3: offline discovery on win1 (windows)\n",
      " could not obtain winkvtoolpy.zip: winkvtoolpy.zip not found locally and not logged in",
      "INFO: ======== Bulk offline discovery summary ========\n",
      "INFO:   FAIL  127.0.0.1 (linux) - exit status 1\n",
      "INFO:   FAIL  127.0.0.1:" + p2 + " (linux) - exit status 1\n",
      "INFO:   FAIL  win1 (windows) - exit status 1\n",
      "INFO: Done: 0 succeeded, 3 failed, 3 total\n",
      " 3 of 3 host(s) failed\n",
  };
  offline_support::ExpectInOrder(r.err, inOrder);
  EXPECT_EQ(r.err.find("ignored"), std::string::npos);
  EXPECT_FALSE(fs::exists(out + "/result-old.zip"));
  // Children never clean: that happened once, above.
  EXPECT_EQ(r.err.find("Cleaned", r.err.find("Host 1 of 3")), std::string::npos);
}

}  // namespace
