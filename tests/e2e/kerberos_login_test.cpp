/*
 * Checks Kerberos logins against live KDC fixtures. Each test builds its own KDC, turns it into
 * login options with optionsFor, and changes single fields to reach the case it wants. Failures
 * are observed through two helpers, one returning the message and the other the failure kind, and
 * each call to either performs a fresh login.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

#include "e2e/kdc_fixture.hpp"
#include "net/kerberos/login.hpp"

namespace {

net::kerberos::LoginOptions optionsFor(const e2e::Kdc& kdc) {
  net::kerberos::LoginOptions o;
  o.user = kdc.user();
  o.realm = kdc.realm();
  o.password = kdc.password();
  o.krb5Config = kdc.krb5Config();
  o.host = "127.0.0.1";
  return o;
}

// An empty string means the login succeeded. Exceptions other than std::runtime_error pass through
// and fail the test.
std::string loginError(const net::kerberos::LoginOptions& o) {
  try {
    net::kerberos::Login::Open(o);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

// The kind the login failure carries; None when it carried none.
net::FailureKind loginFailureKind(const net::kerberos::LoginOptions& o) {
  try {
    net::kerberos::Login::Open(o);
  } catch (const net::TransportError& e) {
    return e.kind;
  } catch (const std::exception&) {
  }
  return net::FailureKind::None;
}

TEST(KerberosLogin, PasswordAndCacheGiveTheServiceTicket) {
  e2e::Kdc kdc;
  ASSERT_TRUE(kdc.ok()) << kdc.error();
  auto login = net::kerberos::Login::Open(optionsFor(kdc));
  EXPECT_EQ(login->ClientPrincipal(), "operator@KVTEST.LOCAL");
  EXPECT_EQ(login->ServicePrincipal(), "HTTP/127.0.0.1@KVTEST.LOCAL");

  std::string cache = kdc.dir() + "/ccache";
  ASSERT_TRUE(kdc.Kinit(cache));
  auto o = optionsFor(kdc);
  // This isn't the user's password, so the login can succeed only through the cache. The user is
  // blank as well, which means the principal checked below has to come from the cache.
  o.password = "not used";
  o.user = "";
  o.ccache = cache;
  auto fromCache = net::kerberos::Login::Open(o);
  EXPECT_EQ(fromCache->ClientPrincipal(), "operator@KVTEST.LOCAL");
}

TEST(KerberosLogin, FailuresCarryTheLibraryText) {
  e2e::Kdc kdc;
  ASSERT_TRUE(kdc.ok()) << kdc.error();
  auto o = optionsFor(kdc);
  o.password = "wrong";
  std::string wrong = loginError(o);
  EXPECT_TRUE(wrong.starts_with("Kerberos login for operator@KVTEST.LOCAL: ")) << wrong;
  // The library's own words for a wrong key, whichever step noticed it.
  EXPECT_TRUE(wrong.find("Preauthentication failed") != std::string::npos ||
              wrong.find("Decrypt integrity check failed") != std::string::npos)
      << wrong;
  EXPECT_EQ(loginFailureKind(o), net::FailureKind::Authentication);

  // Starting again from good options leaves just one thing wrong in each case.
  o = optionsFor(kdc);
  o.ccache = kdc.dir() + "/missing-cache";
  EXPECT_EQ(loginFailureKind(o), net::FailureKind::Authentication);
  EXPECT_TRUE(loginError(o).starts_with("Kerberos credential cache " + o.ccache + ": ")) << loginError(o);

  o = optionsFor(kdc);
  o.krb5Config = kdc.dir() + "/missing.conf";
  EXPECT_TRUE(loginError(o).starts_with("Kerberos configuration " + o.krb5Config + ": ")) << loginError(o);
  EXPECT_EQ(loginFailureKind(o), net::FailureKind::LocalResource);

  // The user and password are right here, but the KDC has no principal for this host, so the error
  // has to name the service.
  o = optionsFor(kdc);
  o.host = "unknown.host";
  EXPECT_NE(loginError(o).find("HTTP/unknown.host@KVTEST.LOCAL"), std::string::npos);
  EXPECT_EQ(loginFailureKind(o), net::FailureKind::Authentication);

  // This comes last because the unknown host case above needs a KDC that answers.
  kdc.Stop();
  std::string down = loginError(optionsFor(kdc));
  EXPECT_NE(down.find("Cannot contact any KDC"), std::string::npos) << down;
  EXPECT_EQ(loginFailureKind(optionsFor(kdc)), net::FailureKind::Unreachable);
}

// Two realms with their own configuration files, logged in from several
// threads at once: each login must use only its own configuration.
TEST(KerberosLogin, ParallelLoginsKeepTheirOwnConfiguration) {
  e2e::Kdc first("127.0.0.1", "FIRST.LOCAL");
  e2e::Kdc second("127.0.0.1", "SECOND.LOCAL");
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(second.ok()) << second.error();
  std::vector<std::string> errors(8);
  std::vector<std::thread> threads;
  // Eight threads with three rounds each: even indexes log in to FIRST.LOCAL, odd ones to
  // SECOND.LOCAL, so logins to both realms overlap.
  for (size_t i = 0; i < errors.size(); ++i) {
    // `i` is captured by value because the loop changes it. Each thread writes only its own
    // element of the presized `errors`, so no lock is needed.
    threads.emplace_back([&, i] {
      const e2e::Kdc& kdc = i % 2 == 0 ? first : second;
      for (int round = 0; round < 3 && errors[i].empty(); ++round) {
        try {
          auto login = net::kerberos::Login::Open(optionsFor(kdc));
          // A login that picked up the other thread's configuration would show the wrong realm
          // here, and the name it got is kept as the error.
          if (login->ServicePrincipal() != "HTTP/127.0.0.1@" + kdc.realm()) errors[i] = login->ServicePrincipal();
        } catch (const std::exception& e) {
          errors[i] = e.what();
        }
      }
    });
  }
  // Joining first makes the errors complete and keeps the expectations on the main thread.
  for (auto& t : threads) t.join();
  for (const auto& e : errors) EXPECT_EQ(e, "");
}

}  // namespace
