/*
 * Sets up both ends of a Negotiate exchange for a test. A test first calls StartHost, which gives
 * the simulated host the KDC's keytab, then takes client options from Transport, which reads the
 * host's port and so needs a started host.
 */
#pragma once
// A real KDC and the stand-in Windows host speaking Negotiate with the
// KDC's service keys, over https (own certificate) or plain http.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cli/harness.hpp"
#include "cli/winrm_fixture.hpp"
#include "e2e/kdc_fixture.hpp"
#include "net/kerberos/negotiate_transport.hpp"
#include "winrm-sim/host.hpp"
#include "winrm-sim/negotiate_auth.hpp"

namespace e2e {

class NegotiateHostTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kdc.ok()) << kdc.error(); }
  void TearDown() override {
    // A test that never started a host has a null pointer here.
    if (host) host->Stop();
  }

  void StartHost(bool https, bool allowUnencrypted = false) { StartHostWith(kdc, https, allowUnencrypted); }
  // The host's service keys come from `keys`.
  void StartHostWith(const Kdc& keys, bool https = false, bool allowUnencrypted = false) {
    // Function statics make one certificate serve every test in the process.
    static wintest::TempDir certDir;
    static const auto tls = harness::MakeCertificate(certDir.path);
    ASSERT_TRUE(tls);
    cert_ = tls->cert;
    key_ = tls->key;
    winrmsim::HostOptions o;
    if (https) {
      o.certFile = cert_;
      o.keyFile = key_;
    }
    o.rootDir = root.path + "/c";
    o.profile = "C:\\Users\\op";
    auth = std::make_shared<winrmsim::NegotiateAuthenticator>(
        winrmsim::NegotiateOptions{keys.keytab(), https || allowUnencrypted});
    o.auth = auth;
    host = std::make_unique<winrmsim::Host>(o);
    ASSERT_GT(host->Start(), 0);
  }

  net::kerberos::NegotiateOptions Transport(bool https) const {
    net::kerberos::NegotiateOptions o;
    o.host = "127.0.0.1";
    o.port = host->port();
    o.https = https;
    o.caFile = cert_;
    o.login.user = kdc.user();
    o.login.realm = kdc.realm();
    o.login.password = kdc.password();
    o.login.krb5Config = kdc.krb5Config();
    return o;
  }
  const std::string& cert() const { return cert_; }

  Kdc kdc;
  wintest::TempDir root;
  std::shared_ptr<winrmsim::NegotiateAuthenticator> auth;
  std::unique_ptr<winrmsim::Host> host;

 private:
  static inline std::string cert_, key_;
};

}  // namespace e2e
