// An expired or invalid token: listings keep printing what they print for
// an empty answer, and one line on stderr says why (exit 1 under
// KV_STRICT). KV_DEBUG traces every request without its secrets.
#include <gtest/gtest.h>

#include <regex>

#include "appliance-sim/appliance.hpp"
#include "cli/harness.hpp"

namespace {

const std::string kRefused = "the appliance refused the session (HTTP 401): log in again\n";

class RefusedSession : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_GT(sim.Start(), 0); }
  sim::Appliance sim;
  harness::Kvctl kv;
};

TEST_F(RefusedSession, SaysWhyOnceAndFailsOnlyWhenStrict) {
  struct Case {
    std::vector<std::string> args;
    std::string err;  // what the command itself says, before the line
  } cases[] = {
      {{"discover", "get", "projects"}, "Projects not found\n"},
      {{"vault", "list"}, ""},
      {{"transform", "getProfiles", "--project", "P"}, ""},
  };
  for (const auto& c : cases) {
    kv.WriteSession(sim.BaseUrl(), sim.Token());
    auto good = kv.Run(c.args);
    EXPECT_EQ(good.err.find("refused the session"), std::string::npos) << good.err;

    kv.WriteSession(sim.BaseUrl(), "expired-token");
    auto lax = kv.Run(c.args);
    auto strict = kv.Run(c.args, {{"KV_STRICT", "true"}});
    EXPECT_EQ(lax.status, 0) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(strict.status, 1) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(lax.out, strict.out);
    EXPECT_EQ(lax.err, c.err + kRefused);
    EXPECT_TRUE(strict.err.ends_with(kRefused)) << strict.err;
  }

  // A refused login is a failed login, not a refused session.
  auto login = kv.Run({"login", "-u", "nobody", "-p", "wrong", "-s", sim.BaseUrl()});
  EXPECT_NE(login.out.find("Login failed"), std::string::npos) << login.out;
  EXPECT_EQ(login.err.find("refused the session"), std::string::npos) << login.err;
}

TEST_F(RefusedSession, DebugTracesEachRequestWithoutSecrets) {
  kv.WriteSession(sim.BaseUrl(), sim.Token());
  auto r = kv.Run({"discover", "get", "projects"}, {{"KV_DEBUG", "true"}});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::regex line("DEBUG: GET " + sim.BaseUrl() +
                        "/api/core-engine/v1/nodes/waves: HTTP 200, sent 0 bytes, received [0-9]+ bytes, [0-9]+ ms\n");
  EXPECT_TRUE(std::regex_search(r.err, line)) << r.err;
  EXPECT_EQ(r.err.find(sim.Token()), std::string::npos);

  // A POST counts what it sent; a refusal shows its status.
  kv.WriteSession(sim.BaseUrl(), "expired-token");
  auto post = kv.Run({"vault", "create", "password", "--vaultname", "v", "--username", "u", "--password", "pw"},
                     {{"KV_DEBUG", "true"}});
  const std::regex refused("DEBUG: POST " + sim.BaseUrl() +
                           "/api/vault-service/v1/vault/: HTTP 401, sent [1-9][0-9]* bytes, received [0-9]+ bytes");
  EXPECT_TRUE(std::regex_search(post.err, refused)) << post.err;
  EXPECT_EQ(post.err.find("expired-token"), std::string::npos);
  EXPECT_EQ(post.err.find("\"pw\""), std::string::npos);

  // A password in the stored URL is not shown.
  std::string withUser = sim.BaseUrl();
  withUser.insert(withUser.find("://") + 3, "op:hunter2@");
  kv.WriteSession(withUser, sim.Token());
  auto u = kv.Run({"discover", "get", "projects"}, {{"KV_DEBUG", "true"}});
  EXPECT_EQ(u.err.find("hunter2"), std::string::npos) << u.err;
  EXPECT_NE(u.err.find("DEBUG: GET http://op:***@127.0.0.1:"), std::string::npos) << u.err;

  // Nothing is traced without KV_DEBUG, or under KV_IN_AUTOMATION.
  kv.WriteSession(sim.BaseUrl(), sim.Token());
  EXPECT_EQ(kv.Run({"discover", "get", "projects"}).err.find("DEBUG"), std::string::npos);
  EXPECT_EQ(kv.Run({"discover", "get", "projects"}, {{"KV_DEBUG", "true"}, {"KV_IN_AUTOMATION", "true"}})
                .err.find("DEBUG"),
            std::string::npos);

  // No answer at all: the failure and its time.
  kv.WriteSession(harness::UnusedLoopbackUrl(), sim.Token());
  auto down = kv.Run({"discover", "get", "projects"}, {{"KV_DEBUG", "true"}});
  EXPECT_EQ(down.status, 2);
  EXPECT_TRUE(std::regex_search(down.err, std::regex("DEBUG: GET http://127.0.0.1:[0-9]+/api/core-engine/v1/nodes/"
                                                     "waves: no answer, sent 0 bytes, received 0 bytes, [0-9]+ ms \\(")))
      << down.err;
}

}  // namespace
