// The request helpers in-process against the stand-in: what goes on the
// wire, and what the caller gets back.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "appliance-sim/appliance.hpp"
#include "cli/harness.hpp"
#include "cli/raw_peer.hpp"
#include "core/exit.hpp"
#include "core/rest.hpp"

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
  sim::Appliance sim;
  std::string base, token;
};

TEST_F(RestHelpers, BlanksAreEscapedAndNonJsonIsEmpty) {
  EXPECT_EQ(core::GetList(base + "/echo/my project/hosts", token),
            "{\n  \"path\": \"/echo/my project/hosts\",\n  \"n\": 1\n}");
  EXPECT_EQ(sim.Requests().back().target, "/echo/my%20project/hosts");
  EXPECT_EQ(core::GetList(base + "/html", token), "");
  EXPECT_EQ(core::GetList(base + "/moved", token), "{\n  \"path\": \"/echo/target\",\n  \"n\": 1\n}");
  // Non-2xx bodies reach the caller like any other.
  EXPECT_NE(core::GetList(base + "/echo/x", "wrong-token").find("\"status\": false"), std::string::npos);
}

TEST_F(RestHelpers, HeadersAndBodiesPerHelper) {
  EXPECT_EQ(core::GetRequestWithBody(base + "/echo/gwb", R"({"q":1})", token), R"({"path":"/echo/gwb","n":1})");
  sim.ClearRequests();  // the stand-in's server does not read GET bodies; the raw peer below does
  EXPECT_EQ(core::PostRequestRaw(base + "/echo/raw", R"({"a":2})", token), R"({"path":"/echo/raw","n":1})");
  EXPECT_EQ(core::PostRequest(base + "/echo/p", "{}", token), "{\n  \"path\": \"/echo/p\",\n  \"n\": 1\n}");
  testing::internal::CaptureStdout();
  core::DelRequest(base + "/echo/d", token);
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

TEST_F(RestHelpers, RedirectsKeepTheTokenAtHomeOnly) {
  // A second appliance on another port is another origin.
  sim::Appliance other;
  other.Get("/landing", [](const httplib::Request&, httplib::Response& res) { sim::Reply(res, 200, "{}"); });
  ASSERT_GT(other.Start(), 0);
  sim.Get("/away", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(other.BaseUrl() + "/landing"); });
  sim.Post("/see-other", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo/after", 303); });
  sim.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });

  core::GetList(base + "/moved", token);
  EXPECT_EQ(sim.Requests().back().Header("token"), token);  // same origin: kept

  core::GetList(base + "/away", token);
  ASSERT_EQ(other.Requests().size(), 1u);
  EXPECT_EQ(other.Requests()[0].Header("token"), "");  // never sent elsewhere

  sim.ClearRequests();
  EXPECT_EQ(core::PostRequest(base + "/see-other", R"({"a":1})", token), "{\n  \"path\": \"/echo/after\",\n  \"n\": 1\n}");
  auto reqs = sim.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].method, "GET");
  EXPECT_EQ(reqs[1].Header("token"), token);

  try {
    core::GetList(base + "/loop", token);
    FAIL() << "a redirect loop must end";
  } catch (const core::Exit& e) {
    EXPECT_EQ(e.kind, core::OutcomeKind::Transport);
    EXPECT_EQ(e.message, "Get \"" + base + "/loop\": stopped after 10 redirects");
  }
}

TEST(RestHelpersRaw, GetCarriesItsBody) {
  rawpeer::Peer peer(rawpeer::Peer::Always("HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\n[1,  2]"));
  EXPECT_EQ(core::GetRequestWithBody(peer.Url() + "/gwb", R"({"q":1})", "t0k"), "[1,  2]");  // as received
  ASSERT_EQ(peer.Requests().size(), 1u);
  const std::string seen = peer.Requests()[0].raw;
  EXPECT_EQ(peer.Requests()[0].body, R"({"q":1})");
  EXPECT_EQ(seen.rfind("GET /gwb HTTP/1.1\r\n", 0), 0u) << seen;
  EXPECT_NE(seen.find("\r\ntoken: t0k\r\n"), std::string::npos);
  EXPECT_NE(seen.find("\r\nContent-Length: 7\r\n"), std::string::npos);
}

TEST_F(RestHelpers, PostFileStreamsOneMultipartFilePart) {
  harness::Kvctl kv;  // for its temporary directory
  std::string path = kv.home() + "/result \"1\".tar.gz";
  std::string content(300000, 'z');
  content[7] = '\0';
  std::ofstream(path, std::ios::binary) << content;
  std::string answer = core::PostFile(base + "/upload", path, {{"X-User", "u1"}, {"accept", "application/json"}}, token);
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
  auto moved = nlohmann::json::parse(core::PostFile(base + "/upload-moved", path, {}, token));
  EXPECT_EQ(moved["size"], 300000);
  EXPECT_EQ(moved["intact"], true);

  // A file that cannot be opened: the working directory on stdout, then the abort.
  testing::internal::CaptureStdout();
  try {
    core::PostFile(base + "/upload", kv.home() + "/missing", {}, token);
    FAIL() << "a missing file must abort";
  } catch (const core::Exit& e) {
    EXPECT_EQ(e.kind, core::OutcomeKind::Transport);
    EXPECT_EQ(e.message, "open " + kv.home() + "/missing: no such file or directory");
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "PWD: " + std::filesystem::current_path().string() + "\n");
}

TEST_F(RestHelpers, TransportFailuresAbortWithStatusTwo) {
  for (const std::string url : {"http://127.0.0.1:1/x", "/no/scheme", "ftp://127.0.0.1/x", "http://:80/x"}) {
    try {
      core::GetList(url, token);
      FAIL() << url;
    } catch (const core::Exit& e) {
      EXPECT_EQ(e.kind, core::OutcomeKind::Transport);
      EXPECT_EQ(e.message.rfind("Get \"" + url + "\": ", 0), 0u) << e.message;
    }
  }
  // A URL that cannot be formed is reported, not sent, by GetRequest.
  for (const std::string& url : {std::string("http://[::1/x"), base + "/echo/100%zz", base + "/echo/%"}) {
    sim.ClearRequests();
    testing::internal::CaptureStderr();
    core::GetRequest(url, token);
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("Error in get request: parse \"" + url + "\": ", 0), 0u) << url;
    EXPECT_TRUE(sim.Requests().empty()) << url;
  }
}

}  // namespace
