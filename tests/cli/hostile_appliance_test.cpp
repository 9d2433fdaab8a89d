// kvctl against an appliance that misbehaves on the wire: a raw-socket peer
// of this test answers every request with bytes chosen by the test. Each
// case must end with the documented outcome and a clear message, never a
// crash or a hang.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "appliance-sim/appliance.hpp"
#include "cli/harness.hpp"
#include "cli/raw_peer.hpp"

namespace {

using harness::Kvctl;

using rawpeer::Peer;
using rawpeer::Response;

Peer::Raw answer(std::string bytes) { return Peer::Always(std::move(bytes)); }

const std::string kNodesPath = "/api/core-engine/v1/nodes/P/hosts";

class HostileAppliance : public ::testing::Test {
 protected:
  void SetUp() override { kv.killAfterMs = 120000; }
  harness::RunResult nodes(const Peer& peer) {
    kv.WriteSession(peer.Url(), "tok-123");
    return kv.Run({"discover", "get", "nodes", "--project", "P"});
  }
  Kvctl kv;
};

// Answers that are not the JSON the command expects count as "no answer".
TEST_F(HostileAppliance, AnswersThatAreNotTheExpectedJsonReadAsEmpty) {
  const std::string fifty(50u << 20, 'x');
  struct Case {
    const char* what;
    std::string response;
  } cases[] = {
      {"truncated JSON", Response("200 OK", "application/json", R"({"status":true,"data":[{"alias":"a")")},
      {"HTML page", Response("404 Not Found", "text/html", "<html><body><h1>Not Found</h1></body></html>")},
      {"50 MB JSON", Response("200 OK", "application/json", R"({"status":false,"message":")" + fifty + "\"}")},
      {"50 MB of text", Response("200 OK", "text/plain", fifty)},
  };
  for (const auto& c : cases) {
    Peer peer(answer(c.response));
    auto r = nodes(peer);
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, "No nodes found in project P\n") << c.what;
    ASSERT_EQ(peer.Requests().size(), 1u) << c.what;
    EXPECT_EQ(peer.Requests()[0].raw.rfind("GET " + kNodesPath + " HTTP/1.1\r\n", 0), 0u) << c.what;
  }

  // The table of `vault list` shows an answer it cannot read as it came.
  Peer html(answer(Response("502 Bad Gateway", "text/html", "<html>bad gateway</html>")));
  kv.WriteSession(html.Url(), "tok-123");
  auto r = kv.Run({"vault", "list"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "<html>bad gateway</html>\n");
}

TEST_F(HostileAppliance, InvalidUtf8InANameKeepsTheRestOfTheAnswer) {
  Peer peer(answer(Response(
      "200 OK", "application/json",
      "{\"status\":true,\"data\":[{\"alias\":\"web-\xff\",\"host\":\"10.0.0.1\",\"status\":\"ok\"},"
      "{\"alias\":\"db\xc3\",\"host\":\"10.0.0.2\",\"status\":\"ok\"}]}")));
  auto r = nodes(peer);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Following is the status of nodes\n");
  EXPECT_NE(r.out.find("| web-\xEF\xBF\xBD | 10.0.0.1 |"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("| db\xEF\xBF\xBD   | 10.0.0.2 |"), std::string::npos) << r.out;

  kv.WriteSession(peer.Url(), "tok-123");
  auto json = kv.Run({"discover", "get", "nodes", "--project", "P", "--output", "json"});
  EXPECT_EQ(json.status, 0);
  auto parsed = nlohmann::json::parse(json.out, nullptr, false);
  ASSERT_TRUE(parsed.is_array()) << json.out;
  EXPECT_EQ(parsed[0]["alias"], "web-\xEF\xBF\xBD");
}

// A non-JSON error page is a failure of `vault list --output json`: the
// operator's compose.yaml stays as it was. A 2xx non-JSON answer is kept.
TEST_F(HostileAppliance, ErrorPageIsNotSavedAsComposeFile) {
  struct Case {
    std::string status;
    std::string contentType, body;
    int exit;
    std::string out, err, compose;
  };
  const std::string mine = "services:\n  mine: {}\n";
  const std::vector<Case> cases = {
      {"502 Bad Gateway", "text/html", "<html>bad gateway</html>", 1, "", "HTTP status 502", mine},
      {"404 Not Found", "text/plain", "", 1, "", "HTTP status 404", mine},
      {"200 OK", "text/yaml", "services:\n  web: {}\n", 0, "compose.yaml file is generated\n", "",
       "services:\n  web: {}\n"},
  };
  for (const auto& c : cases) {
    harness::WriteText(kv.home() + "/compose.yaml", mine);
    Peer peer(answer(Response(c.status, c.contentType, c.body)));
    kv.WriteSession(peer.Url(), "tok-123");
    auto r = kv.Run({"vault", "list", "--output", "json"});
    EXPECT_EQ(r.status, c.exit) << c.status;
    EXPECT_EQ(r.out, c.out) << c.status;
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "") << c.status;
    } else {
      EXPECT_EQ(r.err, "Get \"" + peer.Url() + "/api/vault-service/v1/vault/\": " + c.err +
                           " with an answer that is not JSON; compose.yaml was not written\n");
    }
    EXPECT_EQ(kv.ReadHomeFile("compose.yaml"), c.compose) << c.status;
  }
}

// Escape sequences in an answer are shown, never acted on; JSON output
// keeps the answer's own escapes.
TEST_F(HostileAppliance, EscapeSequencesReachTheTerminalOnlyAsText) {
  Peer peer(answer(Response(
      "200 OK", "application/json",
      R"({"status":true,"data":[{"alias":"web\u001b]0;owned\u0007","host":"10.0.0.1\u009b2J","status":"ok"}]})")));
  auto r = nodes(peer);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\xc2\x9b"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("| web^[]0;owned^G | 10.0.0.1M-^[2J |"), std::string::npos) << r.out;

  kv.WriteSession(peer.Url(), "tok-123");
  auto json = kv.Run({"discover", "get", "nodes", "--project", "P", "--output", "json"});
  EXPECT_EQ(json.status, 0);
  auto parsed = nlohmann::json::parse(json.out, nullptr, false);
  ASSERT_TRUE(parsed.is_array()) << json.out;
  EXPECT_EQ(parsed[0]["alias"], "web\x1b]0;owned\x07");
  // C1 controls, which JSON may carry raw, are escaped too.
  EXPECT_EQ(json.out.find("\xc2\x9b"), std::string::npos) << json.out;
  EXPECT_EQ(parsed[0]["host"],
            "10.0.0.1\xc2\x9b"
            "2J");

  // Messages made from answers: a failed login's.
  Peer refusal(answer(Response("401 Unauthorized", "application/json",
                               R"({"success":false,"message":"\u001b]0;owned\u0007\u001b[2J\u009b\u007fno"})")));
  auto login = kv.Run({"login", "-u", "me", "-p", "pw", "-s", refusal.Url()});
  EXPECT_EQ(login.out, "Login failed: ^[]0;owned^G^[[2JM-^[^?no\n");

  // A transport failure that names what the peer sent.
  Peer moved([](int fd, const rawpeer::Seen& request, const std::atomic<bool>&) {
    rawpeer::Send(fd, request.method == "GET"
                          ? Response("200 OK", "application/json", R"({"data":[]})")
                          : "HTTP/1.1 307 Moved\r\nLocation: http://127.0.0.1:9/\x1b]0;owned\x07\r\n"
                            "Content-Length: 0\r\n\r\n");
  });
  kv.WriteSession(moved.Url(), "tok-123");
  auto box = kv.Run({"vault", "create", "buildbox", "--vaultname", "b"});
  EXPECT_EQ(box.out.find('\x1b'), std::string::npos) << box.out;
  EXPECT_NE(box.out.find("Error: "), std::string::npos) << box.out << box.err;

  Peer page(answer(Response("502 Bad Gateway", "text/html", "<html>\x1b[2Jgone</html>")));
  kv.WriteSession(page.Url(), "tok-123");
  auto list = kv.Run({"vault", "list"});
  EXPECT_EQ(list.out, "<html>^[[2Jgone</html>\n");
}

// Failures of the exchange itself end the command with status 2 and a
// message naming the request.
TEST_F(HostileAppliance, BrokenExchangesEndWithStatusTwo) {
  Peer cut(answer("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n{\"status\":tr"));
  auto r = nodes(cut);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Get \"" + cut.Url() + kNodesPath + "\": "), std::string::npos) << r.err;

  Peer loop([](int fd, const rawpeer::Seen& request, const std::atomic<bool>&) {
    const std::string& path = request.path;
    rawpeer::Send(fd, "HTTP/1.1 302 Found\r\nLocation: " + path + "\r\nContent-Length: 0\r\n\r\n");
  });
  r = nodes(loop);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "Get \"" + loop.Url() + kNodesPath + "\": stopped after 10 redirects\n");
  auto requests = loop.Requests();
  EXPECT_EQ(requests.size(), 11u);
  for (const auto& q : requests) EXPECT_NE(q.raw.find("\r\ntoken: tok-123\r\n"), std::string::npos);

  Peer garbage(answer("this is not HTTP at all\r\n\r\n"));
  r = nodes(garbage);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("Get \"" + garbage.Url() + kNodesPath + "\": "), std::string::npos) << r.err;
}

// The listing is read as it arrives: pieces that break inside every token,
// a redirect that carries a node list of its own, and a connection lost
// after whole nodes came (nothing of them is printed).
TEST_F(HostileAppliance, ListingIsReadAsItArrives) {
  const std::string body =
      R"({"status":true,"data":[{"alias":"web-1","host":"10.0.0.1","status":"ok","port":22},)"
      R"({"alias":"db\u00e9\u001b","host":"10.0.0.2","status":"added","discoveryStartTime":"2024-01-31T09:05:07Z"}],)"
      R"("cumulativeCount":[]})";
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: ";
  Peer whole(answer(Response("200 OK", "application/json", body)));
  Peer pieces([&](int fd, const rawpeer::Seen&, const std::atomic<bool>&) {
    if (!rawpeer::Send(fd, head + std::to_string(body.size()) + "\r\n\r\n")) return;
    for (size_t at = 0; at < body.size(); at += 5) {
      if (!rawpeer::Send(fd, body.substr(at, 5))) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  Peer moved([&](int fd, const rawpeer::Seen& request, const std::atomic<bool>&) {
    const std::string other = R"({"status":true,"data":[{"alias":"not-this","host":"10.9.9.9"}]})";
    rawpeer::Send(fd, request.path == kNodesPath
                          ? "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Type: application/json\r\n"
                            "Content-Length: " + std::to_string(other.size()) + "\r\n\r\n" + other
                          : Response("200 OK", "application/json", body));
  });
  Peer cut(answer(head + std::to_string(body.size() + 100) + "\r\n\r\n" + body.substr(0, body.size() - 3)));
  for (const char* form : {"table", "json"}) {
    auto run = [&](const Peer& peer) {
      kv.WriteSession(peer.Url(), "tok-123");
      return kv.Run({"discover", "get", "nodes", "--project", "P", "--output", form});
    };
    auto expected = run(whole);
    ASSERT_EQ(expected.status, 0) << form;
    ASSERT_NE(expected.out.find("10.0.0.2"), std::string::npos) << form << expected.out;
    for (const Peer* peer : {&pieces, &moved}) {
      auto r = run(*peer);
      EXPECT_EQ(r.status, 0) << form;
      EXPECT_EQ(r.out, expected.out) << form;
      EXPECT_EQ(r.err, expected.err) << form;
    }
    auto lost = run(cut);
    EXPECT_EQ(lost.status, 2) << form;
    EXPECT_EQ(lost.out, "") << form;
    EXPECT_NE(lost.err.find("Get \"" + cut.Url() + kNodesPath + "\": "), std::string::npos) << lost.err;
  }
}

// A redirect to another origin would carry the login password, a vault's
// password or the token there: it is not followed, and the message names it.
TEST_F(HostileAppliance, RedirectToAnotherOriginSendsNoSecrets) {
  Peer elsewhere(answer(Response("200 OK", "application/json", R"({"success":true,"token":"stolen"})")));
  for (int status : {307, 308, 302}) {
    const std::string location = elsewhere.Url() + "/catch";
    Peer moved(answer("HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: " + location +
                      "\r\nContent-Length: 0\r\n\r\n"));
    const std::string refused = "redirected to another origin, " + location +
                                "; not followed, so that the token and request body stay with the server asked "
                                "(give that address as the server if it is the appliance)";
    auto login = kv.Run({"login", "-u", "me", "-p", "login-secret", "-s", moved.Url()});
    EXPECT_EQ(login.status, 0) << status;
    EXPECT_EQ(login.out, moved.Url() + " url is invalid.\n") << status;
    EXPECT_NE(login.err.find("INFO: Post \"" + moved.Url() + "/api/v0/auth/authenticate\": " + refused + "\n"),
              std::string::npos)
        << login.err;
    EXPECT_FALSE(kv.ReadHomeFile(".korvel/config.json").has_value()) << status;

    kv.WriteSession(moved.Url(), "tok-123");
    auto vault =
        kv.Run({"vault", "create", "password", "--vaultname", "p", "--username", "u", "--password", "vault-secret"});
    EXPECT_EQ(vault.status, 2) << status;
    EXPECT_EQ(vault.err, "Post \"" + moved.Url() + "/api/vault-service/v1/vault/\": " + refused + "\n") << status;
    ASSERT_EQ(moved.Requests().size(), 2u) << status;
    EXPECT_NE(moved.Requests()[1].body.find("vault-secret"), std::string::npos);
    std::remove((kv.home() + "/.korvel/config.json").c_str());
  }
  EXPECT_TRUE(elsewhere.Requests().empty()) << elsewhere.Requests()[0].raw;
}

// A body that trickles forever is cut by the 10 s overall time-out of the
// GET helpers; the kill limit of the run only guards against a hang.
TEST_F(HostileAppliance, NeverEndingBodyIsCutByTheOverallTimeout) {
  Peer drip([](int fd, const rawpeer::Seen&, const std::atomic<bool>& stopping) {
    if (!rawpeer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                           "1\r\n[\r\n")) {
      return;
    }
    while (!stopping && rawpeer::Send(fd, "2\r\n0,\r\n")) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  });
  kv.killAfterMs = 30000;
  auto r = nodes(drip);
  EXPECT_EQ(r.status, 2) << "the run was killed: the time-out did not hold";
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Get \"" + drip.Url() + kNodesPath + "\": "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("timed out"), std::string::npos) << r.err;
}

// An answer that never ends, as fast as loopback carries it, or that declares
// more than kvctl keeps, ends the command at KV_ANSWER_LIMIT_MIB instead of
// taking all memory; nothing is printed from it.
TEST_F(HostileAppliance, AnswerBeyondTheLimitEndsTheCommand) {
  const std::string chunk = "[" + std::string(1 << 16, ' ');
  auto flood = [chunk](std::string head) {
    return [chunk, head](int fd, const rawpeer::Seen&, const std::atomic<bool>& stopping) {
      if (!rawpeer::Send(fd, head)) return;
      while (!stopping && rawpeer::Send(fd, chunk)) {
      }
    };
  };
  Peer endless(flood("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n"));
  Peer declared(flood("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000000000\r\n\r\n"));
  kv.killAfterMs = 30000;
  for (const Peer* peer : {&endless, &declared}) {
    kv.WriteSession(peer->Url(), "tok-123");
    for (const char* form : {"table", "json"}) {
      auto r = kv.Run({"discover", "get", "nodes", "--project", "P", "--output", form}, {{"KV_ANSWER_LIMIT_MIB", "2"}});
      EXPECT_EQ(r.status, 2) << form << r.err;
      EXPECT_EQ(r.out, "") << form;
      EXPECT_EQ(r.err, "Get \"" + peer->Url() + kNodesPath +
                           "\": the answer is larger than 2 MiB (limit KV_ANSWER_LIMIT_MIB); reading stopped\n")
          << form;
    }
  }
}

// A login answer nested as deep as JSON may be here is kept whole in the
// session file (it once exhausted the call stack); one level more is no JSON.
TEST_F(HostileAppliance, DeeplyNestedLoginAnswerIsKept) {
  auto tooDeep = std::string(256, '[') + std::string(256, ']');
  Peer refused(
      answer(Response("200 OK", "application/json", R"({"success":true,"token":"t","deep":)" + tooDeep + "}")));
  auto no = kv.Run({"login", "-u", "me", "-p", "pw", "-s", refused.Url()});
  EXPECT_EQ(no.out, "Login failed: authentication failed\n");
  EXPECT_FALSE(kv.ReadHomeFile(".korvel/config.json").has_value());

  const size_t depth = 255;  // the answer itself is the first level
  std::string deep = std::string(depth, '[') + std::string(depth, ']');
  Peer peer(answer(Response(
      "200 OK", "application/json",
      R"({"success":true,"sessionTimeout":7200,"serverTime":1.7e12,"token":"t","deep":)" + deep + R"(,"name":"\u00e9\u0000"})")));
  auto r = kv.Run({"login", "-u", "me", "-p", "pw", "-s", peer.Url()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Login to " + peer.Url() + " successful — session valid for 2 hour(s).\n");
  auto file = kv.ReadHomeFile(".korvel/config.json");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->substr(0, 11), R"({"deep":[[[)");
  EXPECT_NE(file->find(deep + R"(,"name":"é\u0000","server":")" + peer.Url() +
                       R"(","serverTime":1700000000000,"sessionTimeout":7200,"success":true,"token":"t"})"),
            std::string::npos);
  EXPECT_EQ(kv.Run({"--version"}).status, 0);
}

// An answer nested deeper than any real one is no JSON: the command takes
// its path for that, with the reason on the debug log, and prints nothing
// of it (it once printed 800 MB for 40 KB).
TEST_F(HostileAppliance, AnswerNestedTooDeepIsNoJson) {
  const std::string deep = std::string(2000, '[') + std::string(2000, ']');
  Peer peer(answer(Response("200 OK", "application/json", deep)));
  kv.WriteSession(peer.Url(), "tok-123");
  const std::vector<std::vector<std::string>> commands = {
      {"eks", "about"},
      {"vault", "list", "--output", "json"},
      {"utils", "buildVersionKV"},
      {"transform", "getProfiles", "--project", "P", "--output", "json"}};
  for (const auto& args : commands) {
    auto r = kv.Run(args, {{"KV_DEBUG", "true"}});
    EXPECT_NE(r.err.find("DEBUG: answer not read as JSON: JSON nested deeper than 256 levels\n"), std::string::npos)
        << args[1] << ": " << r.err.substr(0, 500);
    EXPECT_EQ(r.out.find("[\n  [\n    ["), std::string::npos) << args[1];
    EXPECT_LT(r.out.size() + r.err.size(), 10000u) << args[1];
  }
}

// A certificate for another name is refused before anything is sent.
TEST(HostileApplianceTls, CertificateForAnotherNameIsRefused) {
  Kvctl kv;
  kv.killAfterMs = 120000;
  auto other = harness::MakeCertificate(kv.home(), "DNS:other.example");
  ASSERT_TRUE(other);
  sim::Options o;
  o.certFile = other->cert;
  o.keyFile = other->key;
  sim::Appliance tls(o);
  ASSERT_GT(tls.Start(), 0);

  auto login = kv.Run({"login", "-u", o.user, "-p", o.password, "-s", tls.BaseUrl()});
  EXPECT_EQ(login.status, 0);
  EXPECT_EQ(login.out, tls.BaseUrl() + " url is invalid.\n");
  EXPECT_FALSE(kv.ReadHomeFile(".korvel/config.json").has_value());

  kv.WriteSession(tls.BaseUrl(), tls.Token());
  auto list = kv.Run({"vault", "list", "--output", "json"});
  EXPECT_EQ(list.status, 2);
  EXPECT_EQ(list.out, "");
  EXPECT_NE(list.err.find("Get \"" + tls.BaseUrl() + "/api/vault-service/v1/vault/\": SSL"), std::string::npos)
      << list.err;
  EXPECT_TRUE(tls.Requests().empty()) << "a request reached a peer whose certificate was refused";
}

}  // namespace
