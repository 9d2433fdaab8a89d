// The request helpers in-process against the stand-in: what goes on the
// wire, and what the caller gets back.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "appliance-sim/appliance.hpp"
#include "cli/harness.hpp"
#include "cli/raw_peer.hpp"
#include "appliance_api/appliance_client.hpp"
#include "base/exit.hpp"
#include "base/files.hpp"
#include "base/json_pretty.hpp"

namespace {

class RestHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    auto echo = [](const httplib::Request& req, httplib::Response& res) {
      sim::Reply(res, 200, R"({"path":")" + req.path + R"(","n":1})");
    };
    sim.Get("/echo/(.*)", echo);
    sim.Post("/echo/(.*)", echo);
    sim.Delete("/echo/(.*)", echo);
    sim.Get("/html", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("<html>gone</html>", "text/html");
    });
    sim.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo/target"); });
    sim.Post("/upload-moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/upload", 307); });
    sim.Post("/upload", [](const httplib::Request& req, httplib::Response& res) {
      auto f = req.get_file_value("file");
      nlohmann::json answer = {{"size", f.content.size()}, {"filename", f.filename},
                               {"contentType", f.content_type}, {"intact", f.content.size() > 7 && f.content[7] == '\0'}};
      sim::Reply(res, 201, answer.dump());
    });
    ASSERT_GT(sim.Start(), 0);
    base = sim.BaseUrl();
    token = sim.Token();
  }
  static appliance_api::Path at(const std::string& path) { return appliance_api::Path::Unchecked(path); }
  sim::Appliance sim;
  std::string base, token;
  appliance_api::ApplianceClient api() const { return {base, token}; }
};

// What the listings read: the body re-indented, "" when it is no JSON.
std::string reindented(const appliance_api::HttpResponse& r) { return base::PrettyOrEmpty(appliance_api::BodyOrAbort(r)); }

TEST_F(RestHelpers, BlanksAreEscapedAndNonJsonIsEmpty) {
  EXPECT_EQ(reindented(api().Get(at("/echo/my project/hosts"))),
            "{\n  \"path\": \"/echo/my project/hosts\",\n  \"n\": 1\n}");
  EXPECT_EQ(sim.Requests().back().target, "/echo/my%20project/hosts");
  EXPECT_EQ(reindented(api().Get(at("/html"))), "");
  EXPECT_EQ(reindented(api().Get(at("/moved"))), "{\n  \"path\": \"/echo/target\",\n  \"n\": 1\n}");
  // Non-2xx bodies reach the caller like any other.
  EXPECT_NE(reindented(appliance_api::ApplianceClient(base, "wrong-token").Get(at("/echo/x"))).find("\"status\": false"),
            std::string::npos);
}

TEST_F(RestHelpers, HeadersAndBodiesPerHelper) {
  EXPECT_EQ(api().Send({.path = at("/echo/gwb"), .body = R"({"q":1})"}).body, R"({"path":"/echo/gwb","n":1})");
  sim.ClearRequests();  // the stand-in's server does not read GET bodies; the raw peer below does
  EXPECT_EQ(api().Post(at("/echo/raw"), R"({"a":2})", "linux").body, R"({"path":"/echo/raw","n":1})");
  EXPECT_EQ(reindented(api().Post(at("/echo/p"), "{}")), "{\n  \"path\": \"/echo/p\",\n  \"n\": 1\n}");
  testing::internal::CaptureStdout();
  appliance_api::PrintReindented(api().Delete(at("/echo/d")).body);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "{\n  \"path\": \"/echo/d\",\n  \"n\": 1\n}");

  auto reqs = sim.Requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].Header("kvostype"), "linux");
  EXPECT_EQ(reqs[0].body, R"({"a":2})");
  EXPECT_EQ(reqs[1].Header("kvostype"), "");
  EXPECT_EQ(reqs[2].method, "DELETE");
  for (const auto& r : reqs) {
    EXPECT_EQ(r.Header("token"), token);
    EXPECT_EQ(r.Header("content-type"), "application/json");
  }
}

TEST_F(RestHelpers, RedirectsKeepTheTokenAndBodiesAtHomeOnly) {
  // A second appliance on another port is another origin.
  sim::Appliance other;
  auto landing = [](const httplib::Request&, httplib::Response& res) { sim::Reply(res, 200, "{}"); };
  other.Get("/landing", landing);
  other.Post("/landing", landing);
  ASSERT_GT(other.Start(), 0);
  const std::string away = other.BaseUrl() + "/landing";
  sim.Get("/away", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(away); });
  for (int status : {301, 302, 303, 307, 308}) {
    sim.Post("/away/" + std::to_string(status),
             [&, status](const httplib::Request&, httplib::Response& res) { res.set_redirect(away, status); });
  }
  sim.Post("/see-other", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo/after", 303); });
  sim.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });

  api().Get(at("/moved"));
  EXPECT_EQ(sim.Requests().back().Header("token"), token);  // same origin: kept

  // Another origin: a token or a body (a password) is never sent there; the
  // request fails naming where it was sent.
  harness::Kvctl kv;  // for its temporary directory
  const std::string file = kv.home() + "/upload";
  std::ofstream(file) << "secret file";
  const std::string refused = "redirected to another origin, " + away +
                              "; not followed, so that the token and request body stay with the server asked "
                              "(give that address as the server if it is the appliance)";
  struct Case {
    std::string what;
    std::function<void()> call;
    std::string named;
  };
  std::vector<Case> cases = {
      {"GET with the token", [&] { appliance_api::BodyOrAbort(api().Get(at("/away"))); }, "Get \"" + base + "/away\": "},
      {"upload", [&] { appliance_api::BodyOrAbort(api().Upload(at("/away/307"), appliance_api::FileToUploadOrAbort(file), {})); },
       "Post \"" + base + "/away/307\": "},
  };
  // Logging in sends no token: a raw peer redirects before any check.
  rawpeer::Peer login([&](int fd, const rawpeer::Seen& request, const std::atomic<bool>&) {
    rawpeer::Send(fd, "HTTP/1.1 " + request.path.substr(request.path.rfind('/') + 1) + " Moved\r\nLocation: " + away +
                          "\r\nContent-Length: 0\r\n\r\n");
  });
  for (int status : {301, 302, 303, 307, 308}) {
    const std::string path = "/away/" + std::to_string(status);
    cases.push_back({"login body, " + path,
                     [path, &login] {
                       appliance_api::BodyOrAbort(
                           appliance_api::ApplianceClient(login.Url(), std::nullopt).Post(at(path), R"({"password":"pw"})"));
                     },
                     "Post \"" + login.Url() + path + "\": "});
    cases.push_back({"vault body and token, " + path,
                     [path, this] { appliance_api::BodyOrAbort(api().Post(at(path), R"({"password":"vault-pw"})")); },
                     "Post \"" + base + path + "\": "});
  }
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << ": followed";
    } catch (const base::Exit& e) {
      EXPECT_EQ(e.kind, base::OutcomeKind::Transport) << c.what;
      EXPECT_EQ(e.message, c.named + refused) << c.what;
    }
  }
  EXPECT_TRUE(other.Requests().empty()) << other.Requests().size() << " request(s) reached the other origin";

  // Nothing secret to keep: followed.
  appliance_api::ApplianceClient(login.Url(), std::nullopt).Get(at("/away/302"));
  ASSERT_EQ(other.Requests().size(), 1u);
  EXPECT_EQ(other.Requests()[0].Header("token"), "");

  sim.ClearRequests();
  EXPECT_EQ(reindented(api().Post(at("/see-other"), R"({"a":1})")), "{\n  \"path\": \"/echo/after\",\n  \"n\": 1\n}");
  auto reqs = sim.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].method, "GET");
  EXPECT_EQ(reqs[1].Header("token"), token);

  try {
    appliance_api::BodyOrAbort(api().Get(at("/loop")));
    FAIL() << "a redirect loop must end";
  } catch (const base::Exit& e) {
    EXPECT_EQ(e.kind, base::OutcomeKind::Transport);
    EXPECT_EQ(e.message, "Get \"" + base + "/loop\": stopped after 10 redirects");
  }
}

TEST(RestHelpersRaw, GetCarriesItsBody) {
  rawpeer::Peer peer(rawpeer::Peer::Always("HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\n[1,  2]"));
  EXPECT_EQ(
      appliance_api::ApplianceClient(peer.Url(), "t0k").Send({.path = appliance_api::Path::Unchecked("/gwb"), .body = R"({"q":1})"}).body,
      "[1,  2]");  // as received
  ASSERT_EQ(peer.Requests().size(), 1u);
  const std::string seen = peer.Requests()[0].raw;
  EXPECT_EQ(peer.Requests()[0].body, R"({"q":1})");
  EXPECT_EQ(seen.rfind("GET /gwb HTTP/1.1\r\n", 0), 0u) << seen;
  EXPECT_NE(seen.find("\r\ntoken: t0k\r\n"), std::string::npos);
  EXPECT_NE(seen.find("\r\nContent-Length: 7\r\n"), std::string::npos);
}

TEST_F(RestHelpers, UploadStreamsOneMultipartFilePart) {
  harness::Kvctl kv;  // for its temporary directory
  std::string path = kv.home() + "/result \"1\".tar.gz";
  std::string content(300000, 'z');
  content[7] = '\0';
  std::ofstream(path, std::ios::binary) << content;
  std::string answer = reindented(
      api().Upload(at("/upload"), appliance_api::FileToUploadOrAbort(path), {{"X-User", "u1"}, {"accept", "application/json"}}));
  // The stand-in compresses since the upload asks for gzip; the answer still arrives as JSON.
  auto got = nlohmann::json::parse(answer.empty() ? std::string("{}") : answer);
  EXPECT_EQ(got["size"], 300000);
  EXPECT_EQ(got["intact"], true);
  EXPECT_EQ(got["contentType"], "application/octet-stream");
  auto r = sim.Requests().back();
  EXPECT_EQ(r.Header("kv-content-length"), "300000");
  EXPECT_EQ(r.Header("x-user"), "u1");
  EXPECT_EQ(r.Header("accept"), "application/json");  // an extra header replaces a fixed one
  EXPECT_EQ(r.Header("enctype"), "multipart/form-data");
  EXPECT_EQ(r.Header("accept-encoding"), "gzip, deflate");
  EXPECT_EQ(r.Header("content-type").rfind("multipart/form-data; boundary=", 0), 0u);
  EXPECT_EQ(r.Header("content-type").size(), std::string("multipart/form-data; boundary=").size() + 60);
  // The part's file name is the path as given, its quotes escaped.
  EXPECT_EQ(got["filename"], kv.home() + "/result \\\"1\\\".tar.gz");

  // A redirect that keeps the method sends the whole upload again.
  auto moved =
      nlohmann::json::parse(reindented(api().Upload(at("/upload-moved"), appliance_api::FileToUploadOrAbort(path), {})));
  EXPECT_EQ(moved["size"], 300000);
  EXPECT_EQ(moved["intact"], true);

  // A file that cannot be opened: the working directory on stdout, then the abort.
  testing::internal::CaptureStdout();
  try {
    appliance_api::FileToUploadOrAbort(kv.home() + "/missing");
    FAIL() << "a missing file must abort";
  } catch (const base::Exit& e) {
    EXPECT_EQ(e.kind, base::OutcomeKind::Transport);
    EXPECT_EQ(e.message, "open " + kv.home() + "/missing: no such file or directory");
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "PWD: " + std::filesystem::current_path().string() + "\n");
}

TEST_F(RestHelpers, TransportFailuresAbortWithStatusTwo) {
  for (const std::string url : {"http://127.0.0.1:1/x", "/no/scheme", "ftp://127.0.0.1/x", "http://:80/x"}) {
    try {
      appliance_api::BodyOrAbort(appliance_api::ApplianceClient("", token).Get(at(url)));
      FAIL() << url;
    } catch (const base::Exit& e) {
      EXPECT_EQ(e.kind, base::OutcomeKind::Transport);
      EXPECT_EQ(e.message.rfind("Get \"" + url + "\": ", 0), 0u) << e.message;
    }
  }
  // A GET whose URL cannot be formed is reported, not sent.
  for (const std::string& url : {std::string("http://[::1/x"), base + "/echo/100%zz", base + "/echo/%"}) {
    sim.ClearRequests();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(appliance_api::ReportMalformedGet(appliance_api::ApplianceClient("", token).Get(at(url)))) << url;
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("Error in get request: parse \"" + url + "\": ", 0), 0u) << url;
    EXPECT_TRUE(sim.Requests().empty()) << url;
  }
}

TEST_F(RestHelpers, EachCallSendsItsOwnHeaderSet) {
  harness::Kvctl kv;  // for its temporary directory
  const std::string saved = kv.home() + "/answer";
  struct Case {
    const char* what;
    std::function<void(const appliance_api::ApplianceClient&)> call;
    const char* method;
    const char* contentType;  // nullptr: not sent
    const char* osType;       // nullptr: not sent
  };
  const char* json = "application/json";
  const std::vector<Case> cases = {
      {"Get", [](const auto& c) { c.Get(at("/echo/g")); }, "GET", json, nullptr},
      {"Delete", [](const auto& c) { c.Delete(at("/echo/d")); }, "DELETE", json, nullptr},
      {"Post", [](const auto& c) { c.Post(at("/echo/p"), "{}"); }, "POST", json, nullptr},
      {"Post for linux", [](const auto& c) { c.Post(at("/echo/x"), "{}", "linux"); }, "POST", json, "linux"},
      {"SendToFile for linux",
       [&](const auto& c) {
         base::AtomicFile f(saved, 0600);
         c.SendToFile({.method = "POST", .path = at("/echo/f"), .body = "", .osType = "linux"}, f);
       },
       "POST", json, "linux"},
      {"Send for windows", [](const auto& c) { c.Send({.path = at("/echo/t"), .osType = "windows"}); }, "GET", json,
       "windows"},
      {"Send without JSON", [](const auto& c) { c.Send({.path = at("/echo/v"), .json = false}); }, "GET", nullptr,
       nullptr},
  };
  auto header = [](const sim::RecordedRequest& r, const char* name) -> const char* {
    auto it = r.headers.find(name);
    return it == r.headers.end() ? nullptr : it->second.c_str();
  };
  for (const auto& c : cases) {
    sim.ClearRequests();
    testing::internal::CaptureStdout();
    c.call(api());
    testing::internal::GetCapturedStdout();
    auto reqs = sim.Requests();
    ASSERT_EQ(reqs.size(), 1u) << c.what;
    EXPECT_EQ(reqs[0].method, c.method) << c.what;
    EXPECT_STREQ(header(reqs[0], "content-type"), c.contentType) << c.what;
    EXPECT_STREQ(header(reqs[0], "kvostype"), c.osType) << c.what;
    EXPECT_STREQ(header(reqs[0], "token"), token.c_str()) << c.what;
  }
}

TEST(RestHelpersRaw, HeaderLinesAsSent) {
  rawpeer::Peer peer([](const rawpeer::Seen&) { return std::make_pair(200, std::string("{}")); });
  appliance_api::ApplianceClient(peer.BaseUrl(), "t0k").Post(appliance_api::Path::Unchecked("/raw"), "{}", "linux");
  appliance_api::ApplianceClient(peer.BaseUrl(), std::nullopt).Send({.method = "POST", .path = appliance_api::kLogin, .body = "{}"});
  appliance_api::ApplianceClient(peer.BaseUrl(), "").Send({.path = appliance_api::kListWaves});
  auto seen = peer.Requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_NE(seen[0].head.find("\r\nContent-Type: application/json\r\nkvostype: linux\r\ntoken: t0k\r\n"),
            std::string::npos)
      << seen[0].head;
  // Logging in carries no token at all; a session without one sends it empty.
  EXPECT_EQ(seen[1].path, "/api/v0/auth/authenticate");
  EXPECT_EQ(seen[1].head.find("token"), std::string::npos) << seen[1].head;
  EXPECT_NE((seen[2].head + "\r\n").find("\r\ntoken:\r\n"), std::string::npos) << seen[2].head;
}

TEST_F(RestHelpers, RequestsHandOverStatusAndBodyOfAnyAnswerAndNeverEnd) {
  sim.Post("/refuse", [](const httplib::Request&, httplib::Response& res) {
    sim::Reply(res, 503, R"({"msg":"busy"})");
  });
  const appliance_api::ApplianceClient down(harness::UnusedLoopbackUrl(), token);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  appliance_api::HttpResponse refused = api().Post(at("/refuse"), "{}");
  appliance_api::HttpResponse fine = api().Get(at("/echo/ok"));
  std::vector<appliance_api::HttpResponse> failed = {down.Get(at("/x")), down.Post(at("/x"), "{}"), down.Delete(at("/x"))};
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  EXPECT_TRUE(refused.ok()) << refused.error;
  EXPECT_EQ(refused.status, 503);
  EXPECT_TRUE(appliance_api::Refused(refused));
  EXPECT_FALSE(appliance_api::Refused(fine));
  // A refusal is an answer: its body is handed over as sent.
  EXPECT_EQ(appliance_api::BodyOrAbort(refused), R"({"msg":"busy"})");
  for (const auto& r : failed) {
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(appliance_api::Refused(r)) << "no answer is no refusal";
    try {
      appliance_api::BodyOrAbort(r);
      ADD_FAILURE() << r.error << ": did not end";
    } catch (const base::Exit& e) {
      EXPECT_EQ(e.kind, base::OutcomeKind::Transport);
      EXPECT_EQ(e.message, r.error);
    }
  }
  EXPECT_EQ(failed[0].error.rfind("Get \"", 0), 0u) << failed[0].error;
  EXPECT_EQ(failed[2].error.rfind("Delete \"", 0), 0u) << failed[2].error;
}

}  // namespace
