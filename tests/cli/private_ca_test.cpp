// An appliance whose certificate comes from a private authority: trusted
// through KV_CA_FILE, refused without it, and the reason named under KV_DEBUG.
#include <gtest/gtest.h>

#include "appliance-sim/appliance.hpp"
#include "cli/harness.hpp"

namespace {

class PrivateCa : public ::testing::Test {
 protected:
  void SetUp() override {
    auto files = harness::MakeCertificate(kv.home(), "IP:127.0.0.1", true);
    ASSERT_TRUE(files);
    sim::Options o;
    o.certFile = files->cert;
    o.keyFile = files->key;
    tls = std::make_unique<sim::Appliance>(o);
    ASSERT_GT(tls->Start(), 0);
    ASSERT_EQ(tls->BaseUrl().substr(0, 8), "https://");
    kv.WriteSession(tls->BaseUrl(), tls->Token());
    ca = files->ca;
  }
  harness::Kvctl kv;
  std::unique_ptr<sim::Appliance> tls;
  std::string ca;
};

TEST_F(PrivateCa, TrustedThroughTheCaFileOnlyAndTheReasonUnderDebug) {
  const std::vector<std::string> listing = {"discover", "get", "projects", "--output", "json"};
  auto refused = kv.Run(listing);
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err.find("DEBUG"), std::string::npos);

  auto debug = kv.Run(listing, {{"KV_DEBUG", "true"}});
  EXPECT_EQ(debug.status, 2);
  EXPECT_NE(debug.err.find("DEBUG: TLS handshake with " + tls->BaseUrl() +
                           " failed: certificate not accepted: unable to get local issuer certificate"
                           " (trusted: the system's authorities)\n"),
            std::string::npos)
      << debug.err;
  // The abort line stays the last one.
  EXPECT_NE(debug.err.rfind("Get \"" + tls->BaseUrl()), std::string::npos);

  auto accepted = kv.Run(listing, {{"KV_CA_FILE", ca}});
  EXPECT_EQ(accepted.status, 0) << accepted.err;
  EXPECT_FALSE(tls->Requests("GET", "/api/core-engine/v1/nodes/waves").empty());

  // Login builds its own request the same way.
  sim::Options o;
  auto login = kv.Run({"login", "-u", o.user, "-p", o.password, "-s", tls->BaseUrl()}, {{"KV_CA_FILE", ca}});
  EXPECT_EQ(login.out, "Login to " + tls->BaseUrl() + " successful — session valid for 12 hour(s).\n");
  auto noCa = kv.Run({"login", "-u", o.user, "-p", o.password, "-s", tls->BaseUrl()});
  EXPECT_EQ(noCa.out, tls->BaseUrl() + " url is invalid.\n");

  // Verification off keeps its meaning; a CA file that holds no authority is named.
  EXPECT_EQ(kv.Run(listing, {{"KV_TLS_VERIFY", "false"}}).status, 0);
  harness::WriteText(kv.home() + "/empty.pem", "not a certificate\n");
  auto bad = kv.Run(listing, {{"KV_CA_FILE", kv.home() + "/empty.pem"}});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("no PEM certificate in KV_CA_FILE " + kv.home() + "/empty.pem"), std::string::npos)
      << bad.err;
}

// A certificate from a trusted authority, issued for another name than the
// one the operator connects to: the debug line names the mismatch.
TEST(PrivateCaHostName, AMismatchIsNamed) {
  harness::Kvctl kv;
  auto files = harness::MakeCertificate(kv.home(), "DNS:appliance.example", true);
  ASSERT_TRUE(files);
  sim::Options o;
  o.certFile = files->cert;
  o.keyFile = files->key;
  sim::Appliance tls(o);
  ASSERT_GT(tls.Start(), 0);
  kv.WriteSession(tls.BaseUrl(), tls.Token());
  auto r = kv.Run({"discover", "get", "projects"}, {{"KV_DEBUG", "true"}, {"KV_CA_FILE", files->ca}});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("DEBUG: TLS handshake with " + tls.BaseUrl() +
                       " failed: the certificate is not for host 127.0.0.1"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("unspecified certificate verification error"), std::string::npos) << r.err;
}

}  // namespace
