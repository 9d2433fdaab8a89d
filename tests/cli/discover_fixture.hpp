/*
 * Gives each discover test a fresh appliance and a kvctl that are joined by a session written in
 * SetUp. The seeding methods put records straight into the appliance's inventory under its mutex,
 * while commands run through kv reach the same records over HTTP. Tests keep the ids that seeding
 * returns, because request bodies and paths are compared with them. Afterwards node() and
 * nodeCount() show what a command changed, and requests() and trail() show what it sent.
 */
#pragma once
// The stand-in appliance with a logged-in kvctl, and ways to seed the
// inventory directly for records the API cannot make.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "appliance-sim/appliance.hpp"
#include "appliance-sim/inventory_state.hpp"
#include "cli/harness.hpp"

namespace discover_test {

inline const std::string kNodes = "/api/core-engine/v1/nodes/";
// This is built from kNodes during start-up, so kNodes has to stay defined above it.
inline const std::string kAdd = kNodes + "addNodesByApplicationName";

class Discover : public ::testing::Test {
 protected:
  void SetUp() override {
    // The appliance has to be started before its base URL is used. A failed ASSERT leaves SetUp,
    // so no session is written for a server that is not running.
    ASSERT_GT(sim.Start(), 0);
    kv.WriteSession(sim.BaseUrl(), sim.Token());
    // Fixes the time zone for kvctl, so that expected times do not depend on the machine.
    kv.env["TZ"] = "UTC0";
  }

  // A node straight into the stand-in; returns its id.
  std::string seedNode(sim::InventoryNode n) {
    std::lock_guard<std::mutex> lock(sim.mutex());
    auto& st = sim.State<sim::InventoryState>();
    if (std::find(st.projects.begin(), st.projects.end(), n.project) == st.projects.end()) {
      st.projects.push_back(n.project);
    }
    // An id set by the caller is overwritten, and since the node is passed by value the caller's
    // own copy keeps its old one. Use the returned id.
    n.id = sim.NewId();
    st.nodes.push_back(n);
    return n.id;
  }
  std::string seedNode(const std::string& project, const std::string& alias, const std::string& os = "linux",
                       const std::string& host = "10.0.0.1") {
    sim::InventoryNode n;
    n.project = project;
    n.alias = alias;
    n.osType = os;
    n.host = host;
    // The comparison is exact: "Linux" and "solaris" both get "ssh". The lock is left to the
    // overload called below, as taking it here too would lock the mutex twice.
    n.connectionType = os == "windows" ? "basic" : "ssh";
    return seedNode(n);
  }
  // Unlike seedNode, this adds the name without looking for it first, so a second call with one
  // name makes two entries.
  void seedProject(const std::string& project) {
    std::lock_guard<std::mutex> lock(sim.mutex());
    sim.State<sim::InventoryState>().projects.push_back(project);
  }
  std::string seedProcess(const std::string& nodeId, const std::string& name, int64_t pid, int64_t oldPid) {
    std::lock_guard<std::mutex> lock(sim.mutex());
    std::string id = sim.NewId();
    sim.State<sim::InventoryState>().processes.push_back({id, nodeId, name, pid, oldPid});
    return id;
  }
  void unreachable(const std::string& host) {
    std::lock_guard<std::mutex> lock(sim.mutex());
    sim.State<sim::InventoryState>().unreachableHosts.insert(host);
  }
  sim::InventoryNode node(const std::string& id) {
    std::lock_guard<std::mutex> lock(sim.mutex());
    for (const auto& n : sim.State<sim::InventoryState>().nodes) {
      if (n.id == id) return n;
    }
    // An unknown id gives a default node, not an error. The copy returned for a known id does not
    // follow later changes.
    return {};
  }
  size_t nodeCount() {
    std::lock_guard<std::mutex> lock(sim.mutex());
    return sim.State<sim::InventoryState>().nodes.size();
  }

  // A vault made through the stand-in's vault service; returns its id.
  std::string createVault(const std::string& name, const std::string& type) {
    httplib::Client c(sim.BaseUrl());
    nlohmann::json payload = type == "password" ? nlohmann::json{{"username", "u"}, {"password", "p"}}
                                                : nlohmann::json{{"sshkey", "KEY"}};
    auto r = c.Post("/api/vault-service/v1/vault/", {{"token", sim.Token()}},
                    nlohmann::json{{"name", name}, {"type", type}, {"vaultPayload", payload}}.dump(),
                    "application/json");
    // EXPECT does not stop the method, so the next line still has to handle a missing answer.
    EXPECT_TRUE(r && r->status == 201) << (r ? r->body : "no answer");
    return r ? nlohmann::json::parse(r->body).value("_id", "") : "";
  }

  // Requests whose path starts with `prefix`, in the order received.
  std::vector<sim::RecordedRequest> requests(const std::string& method, const std::string& prefix) {
    return sim.Requests(method, prefix);
  }
  // "METHOD path" of every request, to check a sequence.
  std::vector<std::string> trail() {
    std::vector<std::string> out;
    for (auto& r : sim.Requests()) out.push_back(r.method + " " + r.path);
    return out;
  }

  // The member has the name of the sim namespace, yet "sim::" still works because lookup before
  // "::" ignores variables. Being declared first, the appliance is destroyed after kv.
  sim::Appliance sim{sim::Options{}};
  harness::Kvctl kv;
};

}  // namespace discover_test
