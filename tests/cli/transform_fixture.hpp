/*
 * Starts an HTTP appliance inside the test process and gives kvctl a session for it, so that a
 * test can seed state, run a command and compare what was printed with what the appliance
 * received. Profiles, nodes and actions are written directly into the appliance's state under its
 * mutex, while vaults go through its HTTP service. The ids these helpers return link an action to
 * its profile and a build box to its SSH vault, so the profile or vault has to be made first.
 */
#pragma once
// The stand-in appliance with a logged-in kvctl, and transform profiles and
// vaults seeded for the transformation commands.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "appliance-sim/appliance.hpp"
#include "appliance-sim/inventory_state.hpp"
#include "appliance-sim/transform_state.hpp"
#include "cli/harness.hpp"

namespace transform_test {

using ojson = nlohmann::ordered_json;

inline const std::string kProfiles = "/api/core-engine/v1/transform/profiles/list/";
inline const std::string kVault = "/api/vault-service/v1/vault/";

class Transform : public ::testing::Test {
 protected:
  // The session needs a base URL, so the appliance starts first. A derived fixture that overrides
  // SetUp has to call this one before it uses sim or the session.
  void SetUp() override {
    ASSERT_GT(sim.Start(), 0);
    kv.WriteSession(sim.BaseUrl(), sim.Token());
  }

  // A profile straight into the stand-in: `hosts` are (hostName, nodeId)
  // pairs, each with one process named `service`. Returns its id.
  std::string seedProfile(const std::string& project, const std::string& name, const std::string& os,
                          const std::vector<std::pair<std::string, std::string>>& hosts = {{"h1", "n1"}},
                          const std::string& service = "svc", const std::string& dockerfile = "") {
    // NewId is called below with this non-recursive mutex already held.
    std::lock_guard<std::mutex> lock(sim.mutex());
    std::string id = sim.NewId();
    ojson maps = ojson::array();
    for (const auto& [host, node] : hosts) {
      // The extra brace level makes "processes" an array with one object in it, not the object
      // itself.
      maps.push_back({{"hostName", host},
                      {"nodeId", node},
                      {"processes", {{{"name", service}, {"pid", 42}, {"serviceName", service}}}}});
    }
    ojson p = {{"_id", id},       {"name", name}, {"waveName", project}, {"nodeProcessesMaps", maps},
               {"dockerfileText", dockerfile},    {"additionalData", {{"buildBoxType", os}}}};
    sim.State<sim::TransformState>().profiles.push_back({project, std::move(p)});
    return id;
  }
  // A node of `project` straight into the stand-in's inventory (the project too, once).
  void seedNode(const std::string& project, const std::string& alias) {
    std::lock_guard<std::mutex> lock(sim.mutex());
    auto& st = sim.State<sim::InventoryState>();
    // Several nodes of one project leave a single project entry.
    if (std::find(st.projects.begin(), st.projects.end(), project) == st.projects.end()) {
      st.projects.push_back(project);
    }
    sim::InventoryNode n;
    n.id = sim.NewId();
    n.project = project;
    n.alias = alias;
    n.osType = "linux";
    st.nodes.push_back(n);
  }
  // A recorded action for a profile.
  void seedAction(const std::string& profileId, const std::string& actionId, const std::string& message,
                  const std::string& stderrText = "") {
    std::lock_guard<std::mutex> lock(sim.mutex());
    ojson a = {{"_id", sim.NewId()}, {"action", "build"}, {"actionId", actionId}, {"profileId", profileId},
               {"message", message}, {"createdAt", "2024-01-31T09:05:07Z"}};
    // The key is left out, not stored empty, so that tests can tell a missing stderr from a blank
    // one.
    if (!stderrText.empty()) a["stderr"] = stderrText;
    // Actions are filed under linux whatever the profile's own type is.
    sim.State<sim::TransformState>().actions.push_back({"linux", std::move(a)});
  }

  // A vault made through the stand-in's vault service; returns its id.
  std::string createVault(const std::string& name, const std::string& type, const nlohmann::json& payload) {
    httplib::Client c(sim.BaseUrl());
    auto r = c.Post(kVault, {{"token", sim.Token()}},
                    nlohmann::json{{"name", name}, {"type", type}, {"vaultPayload", payload}}.dump(),
                    "application/json");
    // EXPECT, not ASSERT, because a fatal assertion cannot return from a function with a result.
    EXPECT_TRUE(r && r->status == 201) << (r ? r->body : "no answer");
    return r ? nlohmann::json::parse(r->body).value("_id", "") : "";
  }
  std::string createBuildbox(const std::string& name, const std::string& os, const std::string& host = "10.1.1.1") {
    // Later boxes reuse the first box's SSH vault: making "a" and then "b" leaves only ssh-a, and
    // both point to it.
    if (sshVault.empty()) sshVault = createVault("ssh-" + name, "sshkey", {{"sshkey", "KEY"}});
    return createVault(name, "buildBox",
                       {{"port", "2222"}, {"host", host}, {"vaultId", sshVault}, {"buildBoxUsername", "builder"},
                        {"connectionType", os == "Windows" ? "WinRM" : "SSH"}, {"osType", os}});
  }

  std::vector<sim::RecordedRequest> requests(const std::string& method, const std::string& prefix) {
    return sim.Requests(method, prefix);
  }

  sim::Appliance sim{sim::Options{}};
  harness::Kvctl kv;
  std::string sshVault;
};

}  // namespace transform_test
