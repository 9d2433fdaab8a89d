#pragma once
// In-memory stand-in of the appliance's REST API. It listens on 127.0.0.1
// only, refuses requests without the session token, and keeps what the
// route families store for the life of the object.
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <typeindex>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
class ContentReader;
}  // namespace httplib

namespace sim {

struct RecordedRequest {
  std::string method;
  std::string path;    // decoded path
  std::string target;  // request target as sent (escapes kept, query included)
  std::string body;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string Header(const std::string& lowerName) const;
};

struct Options {
  std::string user = "admin@korvel.local";
  std::string password = "smoke-Pa55";  // tests and the demo pass their own
  std::string token;                   // empty: a random one per instance
  int64_t sessionTimeout = 43200;
  std::string certFile, keyFile;       // both set: serve HTTPS
};

class Appliance {
 public:
  explicit Appliance(Options options = {});
  ~Appliance();
  Appliance(const Appliance&) = delete;
  Appliance& operator=(const Appliance&) = delete;

  // Starts serving on 127.0.0.1:port (0 picks a free port); returns the port.
  int Start(int port = 0);
  void Stop();
  std::string BaseUrl() const;
  const Options& options() const { return options_; }
  const std::string& Token() const { return options_.token; }

  std::vector<RecordedRequest> Requests() const;
  // Those with this method whose decoded path starts with `pathPrefix`.
  std::vector<RecordedRequest> Requests(const std::string& method, const std::string& pathPrefix = "") const;
  void ClearRequests();

  // The next `times` requests for method + decoded path (-1: all of them)
  // get this status and body instead of their normal answer.
  void InjectFault(const std::string& method, const std::string& path, int status,
                   const std::string& body, int times = -1);

  // For route families: register handlers through these, so every request
  // is recorded, faults apply and the token is checked (all but login).
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  void Get(const std::string& pattern, Handler h);
  void Post(const std::string& pattern, Handler h);
  void Put(const std::string& pattern, Handler h);
  void Delete(const std::string& pattern, Handler h);
  // A POST route that reads its body as it arrives (uploads of any size); such
  // bodies are not kept in Requests().
  using StreamHandler =
      std::function<void(const httplib::Request&, httplib::Response&, const httplib::ContentReader&)>;
  void PostStream(const std::string& pattern, StreamHandler h);
  httplib::Server& server() { return *server_; }
  std::mutex& mutex() { return mu_; }
  // One state object per family type, created on first use.
  template <class T>
  T& State() {
    std::lock_guard<std::mutex> lock(stateMu_);
    auto& slot = states_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *std::static_pointer_cast<T>(slot);
  }
  std::string NewId();  // 24 hex characters, unique per instance

 private:
  Handler wrap(Handler h);
  // Records the request; answers it with a fault or a 401 when one applies.
  bool intercept(const httplib::Request& req, httplib::Response& res);

  struct Fault {
    std::string method, path, body;
    int status;
    int times;
  };

  Options options_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  bool tls_ = false;
  mutable std::mutex mu_;       // family state
  mutable std::mutex recordMu_; // requests and faults
  std::mutex stateMu_;
  std::vector<RecordedRequest> requests_;
  std::vector<Fault> faults_;
  std::map<std::type_index, std::shared_ptr<void>> states_;
  uint64_t nextId_ = 1;
};

// JSON answer helper for route families.
void Reply(httplib::Response& res, int status, const std::string& json);

}  // namespace sim
