#pragma once
// A stand-in appliance with a session, and seeding of the deployment and
// EKS state the API cannot create.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "appliance-sim/appliance.hpp"
#include "appliance-sim/deploy_state.hpp"
#include "appliance-sim/eks_state.hpp"
#include "cli/harness.hpp"

namespace deploytest {

class DeployTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(sim.Start(), 0);
    kv.WriteSession(sim.BaseUrl(), sim.Token());
  }

  template <class F>
  void seed(F f) {
    std::lock_guard<std::mutex> lock(sim.mutex());
    f(sim.State<sim::DeployState>());
  }
  template <class F>
  void seedEks(F f) {
    std::lock_guard<std::mutex> lock(sim.mutex());
    f(sim.State<sim::EksState>());
  }

  // Two applications named "shop" (the later one, "app-2", is what the
  // last-match searches find); app-2 has two versions "1.0" (v-2b last).
  void seedShop() {
    seed([](sim::DeployState& st) {
      sim::SimApplication first{"app-1", "shop", {{"v-1a", "shop", "1.0", "ns-first", {}, "chart-1"}}};
      sim::SimVersion v2a{"v-2a", "shop", "1.0", "ns-a", {}, "chart-2a"};
      sim::SimVersion v2b{"v-2b", "shop", "1.0", "ns-b", {}, "chart-2b"};
      v2b.deployments = {
          {"d-1", "web", {{"c-0", "api", "repo/api:1.0"}}},
          {"d-2", "web", {{"c-1", "api", "repo/app:1.0"}, {"c-2", "api", "repo/other:9"}, {"c-3", "sidecar", "proxy"}}},
      };
      st.applications = {first, {"app-2", "shop", {v2a, v2b}}};
    });
  }

  std::vector<sim::RecordedRequest> requests(const std::string& method, const std::string& prefix = "") const {
    return sim.Requests(method, prefix);
  }

  sim::Appliance sim;
  harness::Kvctl kv;
};

}  // namespace deploytest
