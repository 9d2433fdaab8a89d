// Login and the service version tags.
#include <httplib.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "appliance-sim/routes.hpp"

namespace sim {

void RegisterAuthRoutes(Appliance& a) {
  a.Post("/api/v0/auth/authenticate", [&a](const httplib::Request& req, httplib::Response& res) {
    // Parses without exceptions: malformed JSON gives a discarded value, which is not an object
    // and so ends in the 400 below.
    auto body = nlohmann::json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("email") || !body.contains("password") ||
        !body["email"].is_string() || !body["password"].is_string()) {
      Reply(res, 400, R"({"success":false,"message":"email and password are required"})");
      return;
    }
    // One message for both mistakes, so the answer does not tell which field was wrong.
    if (body["email"] != a.options().user || body["password"] != a.options().password) {
      Reply(res, 401, R"({"success":false,"message":"Invalid email or password"})");
      return;
    }
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    // The ordered type keeps the members in the order written here. sessionTimeout is in seconds
    // and expiresIn in milliseconds: the default 43200 becomes 43200000. serverTime is in
    // milliseconds too.
    nlohmann::ordered_json out = {
        {"id", "u-0001"},
        {"name", "Appliance Admin"},
        {"email", a.options().user},
        {"termsAccepted", true},
        {"sid", "s-" + a.Token().substr(0, 8)},
        {"sessionTimeout", a.options().sessionTimeout},
        {"userid", "admin"},
        {"role", "admin"},
        {"success", true},
        {"token", a.Token()},
        {"expiresIn", a.options().sessionTimeout * 1000},
        {"serverTime", now},
        {"message", "Login successful"},
    };
    Reply(res, 200, out.dump());
  });

  // Unlike login, this route is behind the token check in intercept(). The answer is fixed text,
  // built from two adjacent literals that the compiler joins.
  a.Get("/api/v0/auth/services/tags", [](const httplib::Request&, httplib::Response& res) {
    Reply(res, 200,
          R"({"status":true,"data":[{"service":"core-engine","tag":"2.1.8"},)"
          R"({"service":"vault-service","tag":"2.1.8"},{"service":"discover-service-linux","tag":"2.1.8"}]})");
  });
}

}  // namespace sim
