/*
 * Serves the simulated REST API with httplib and puts the same gate in front of the route
 * handlers. Handlers registered through Get, Post, Put, Delete or PostStream first pass through
 * intercept(), which logs the request, then looks for an injected fault, then checks the token;
 * the handler runs only if none of these answered. Paths that match no route reach the same gate
 * through the error handler. The request log, the faults and the id counter share recordMu_, apart
 * from the mutex that route families lock for their own data.
 */
#include "appliance-sim/appliance.hpp"

#include <httplib.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "appliance-sim/replies.hpp"
#include "appliance-sim/routes.hpp"
#include "common/loopback_server.hpp"

namespace sim {

// Names are stored in lower case, so a name with capitals finds nothing; an absent header gives an
// empty string.
std::string RecordedRequest::Header(const std::string& lowerName) const {
  auto it = headers.find(lowerName);
  return it == headers.end() ? "" : it->second;
}

void Reply(httplib::Response& res, int status, const std::string& json) {
  res.status = status;
  res.set_content(json, "application/json");
}

namespace {
// Per thread, because httplib handles a request from pre-routing to the error handler on one
// worker thread.
thread_local bool routeReached = false;

std::string randomHex(size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  RAND_bytes(buf.data(), static_cast<int>(buf.size()));
  std::string out;
  char tmp[3];
  for (unsigned char b : buf) {
    std::snprintf(tmp, sizeof tmp, "%02x", b);
    out += tmp;
  }
  return out;
}

}  // namespace

Appliance::Appliance(Options options) : options_(std::move(options)) {
  if (options_.token.empty()) options_.token = randomHex(24);
  tls_ = !options_.certFile.empty() && !options_.keyFile.empty();
  if (tls_) {
    server_ = std::make_unique<httplib::SSLServer>(options_.certFile.c_str(), options_.keyFile.c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  server_->set_payload_max_length(64 * 1024 * 1024);
  // Only requests that reached no route get the generic answer; an error a
  // route or an injected fault gave (an empty 409, say) goes out as it is.
  server_->set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    // Worker threads serve many requests, so a flag left set by an earlier one would suppress the
    // generic answer.
    routeReached = false;
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server_->set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (routeReached) return;
    // Unknown paths are logged and checked too, so without a token they get 401 and not 404.
    if (res.status == 404 && intercept(req, res)) return;
    if (res.body.empty()) {
      Reply(res, res.status, R"({"status":false,"message":"not found"})");
    }
  });
  // Comes last because registering a route needs server_ to exist.
  RegisterAllRoutes(*this);
}

// Destroying a std::thread that is still joinable ends the program, so the server is stopped
// first.
Appliance::~Appliance() { Stop(); }

bool Appliance::intercept(const httplib::Request& req, httplib::Response& res) {
  RecordedRequest r;
  r.method = req.method;
  r.path = req.path;
  r.target = req.target;
  r.body = req.body;
  for (const auto& [k, v] : req.headers) r.headers[Lower(k)] = v;
  std::lock_guard<std::mutex> lock(recordMu_);
  // Logged before any check, so faulted and refused requests also show up in Requests().
  requests_.push_back(std::move(r));
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->method == req.method && it->path == req.path) {
      Reply(res, it->status, it->body);
      // A count of 2 answers twice and is then erased; -1 is never counted down. Erasing
      // invalidates `it`, hence the return right after.
      if (it->times > 0 && --it->times == 0) faults_.erase(it);
      return true;
    }
  }
  // Every endpoint but login needs the session token, as on the appliance.
  if (!req.path.ends_with("/api/v0/auth/authenticate") && req.get_header_value("token") != options_.token) {
    Reply(res, 401, R"({"status":false,"message":"Unauthorized: invalid or expired token"})");
    return true;
  }
  return false;
}

Appliance::Handler Appliance::wrap(Handler h) {
  return [this, h = std::move(h)](const httplib::Request& req, httplib::Response& res) {
    // Set before intercept(), so that a fault with an empty body is not replaced by the error
    // handler.
    routeReached = true;
    if (!intercept(req, res)) h(req, res);
  };
}

void Appliance::Get(const std::string& p, Handler h) { server_->Get(p, wrap(std::move(h))); }
void Appliance::Post(const std::string& p, Handler h) { server_->Post(p, wrap(std::move(h))); }
void Appliance::Put(const std::string& p, Handler h) { server_->Put(p, wrap(std::move(h))); }
void Appliance::Delete(const std::string& p, Handler h) { server_->Delete(p, wrap(std::move(h))); }
void Appliance::PostStream(const std::string& p, StreamHandler h) {
  server_->Post(p, [this, h = std::move(h)](const httplib::Request& req, httplib::Response& res,
                                            const httplib::ContentReader& reader) {
    routeReached = true;
    if (!intercept(req, res)) return h(req, res, reader);
    reader([](const char*, size_t) { return true; });  // answered early: the body is still read off the wire
  });
}

int Appliance::Start(int port) {
  // Keeps the port really in use, which differs from the argument when that is 0; BaseUrl() needs
  // it.
  port_ = standin::ServeOnLoopback(*server_, port, thread_);
  return port_;
}

void Appliance::Stop() {
  // Not joinable before Start or after an earlier Stop, so repeated calls do nothing.
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

std::string Appliance::BaseUrl() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<RecordedRequest> Appliance::Requests() const {
  std::lock_guard<std::mutex> lock(recordMu_);
  return requests_;
}

std::vector<RecordedRequest> Appliance::Requests(const std::string& method,
                                                const std::string& pathPrefix) const {
  std::vector<RecordedRequest> out;
  // Works on the copy from Requests(); locking recordMu_ here as well would deadlock.
  for (auto& r : Requests()) {
    if (r.method == method && r.path.starts_with(pathPrefix)) out.push_back(r);
  }
  return out;
}

void Appliance::ClearRequests() {
  std::lock_guard<std::mutex> lock(recordMu_);
  requests_.clear();
}

void Appliance::InjectFault(const std::string& method, const std::string& path, int status,
                            const std::string& body, int times) {
  std::lock_guard<std::mutex> lock(recordMu_);
  // Appended, so for the same method and path an older fault is used up before a newer one.
  faults_.push_back({method, path, body, status, times});
}

// Uses recordMu_ because handlers call this while holding mutex(). The first id is "00006b76"
// followed by the counter as sixteen digits, "0000000000000001".
std::string Appliance::NewId() {
  std::lock_guard<std::mutex> lock(recordMu_);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%08x%016llx", 0x6b76u, static_cast<unsigned long long>(nextId_++));
  return buf;
}

}  // namespace sim
