#include "commands/utils/login.hpp"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "appliance_api/appliance_client.hpp"
#include "base/console.hpp"
#include "appliance_api/endpoints.hpp"
#include "base/exit.hpp"
#include "base/format.hpp"
#include "base/json_pretty.hpp"
#include "base/json_record.hpp"
#include "base/peer_text.hpp"
#include "appliance_api/rest.hpp"
#include "appliance_api/session.hpp"
#include "base/terminal.hpp"
#include "base/strings.hpp"

namespace utils {
namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string credentials() {
  std::string line;
  bool ok = base::ReadLineNoEcho("Enter password: ", line);
  base::Out("\n");
  return ok ? base::TrimSpace(line) : "";
}

// The session file holds whole numbers as plain integers, whatever form the
// appliance sent them in (43200.0, 1.7e12), so they read back as integers.
// Walks with its own stack: the answer may be nested arbitrarily deep.
void wholeNumbersAsIntegers(base::json& root) {
  std::vector<base::json*> todo{&root};
  while (!todo.empty()) {
    base::json& v = *todo.back();
    todo.pop_back();
    if (v.is_structured()) {
      for (auto& item : v) todo.push_back(&item);
    } else if (v.is_number_float()) {
      double d = v.get<double>();
      if (std::trunc(d) == d && d >= -9.2e18 && d <= 9.2e18) v = static_cast<int64_t>(d);
    }
  }
}

}  // namespace

cli::Result Login(cli::Context& ctx) {
  std::string user = env("KV_USERNAME");
  if (user.empty()) user = ctx.String("username");
  if (user.empty()) {
    base::Out("Invalid usage. Please supply a username (--username or KV_USERNAME).\n");
    return cli::Reported();
  }

  std::string password = env("KV_PASSWORD");
  if (password.empty()) password = env("KV_SECRET");
  if (password.empty()) password = ctx.String("password");
  if (password.empty()) {
    if (!base::StdinIsTerminal()) {
      base::Out("Invalid usage. Please supply a password (--password or KV_PASSWORD).\n");
      return cli::Reported();
    }
    password = credentials();
  }
  if (password.empty()) {
    base::Out("Invalid usage. Password cannot be empty.\n");
    return cli::Reported();
  }

  std::string server = env("KV_SERVER");
  if (server.empty()) server = ctx.String("server");
  if (server.empty()) {
    base::Out("Invalid usage. Please supply the YELT server URL (--server or KV_SERVER).\n");
    return cli::Reported();
  }
  if (server.back() == '/') server.pop_back();

  base::ordered_json body;
  body["email"] = user;
  body["password"] = password;

  appliance_api::HttpResponse res = appliance_api::ApplianceClient(server, std::nullopt)
                               .Send({.method = "POST", .path = appliance_api::kLogin, .body = base::EncodeJson(body)});
  if (res.malformed || res.bodyFailed) appliance_api::AbortTransport(res.error);
  if (!res.ok()) {
    base::Out(server + " url is invalid.\n");
    // Where the password was not sent: the operator may mean that server.
    if (!res.refusedRedirect.empty()) base::PrintLog({res.error});
    return cli::Reported();
  }

  // A member no double holds (1e400) reads as null: that member is lost, not the answer.
  base::json answer = base::ParseJson(res.body);
  const base::Record reply(answer);
  bool success = false;
  reply.Read("success", success);
  if (!success) {
    std::string message;
    reply.Read("message", message);
    base::Out(base::VisibleText("Login failed: " + (message.empty() ? std::string("authentication failed") : message) +
                                "\n"));
    return cli::Reported();
  }
  int64_t timeout = 0;
  reply.Read("sessionTimeout", timeout);

  // The whole answer is kept, keys sorted, plus the server it came from.
  // Moved, not copied: copying a deeply nested answer would recurse.
  base::json session = answer.is_object() ? std::move(answer) : base::json::object();
  wholeNumbersAsIntegers(session);
  session["server"] = server;
  // Saved first: a session that could not be kept is no successful login.
  std::string err = appliance_api::WriteSessionFile(base::EncodeDeep(session));
  if (!err.empty()) appliance_api::AbortTransport(err);
  base::Out(base::Sprintf("Login to %s successful — session valid for %lld hour(s).\n", server.c_str(),
                          static_cast<long long>(timeout / 3600)));
  return cli::Ok();
}

extern const cli::CommandSpec kLogin{
    .name = "login",
    .usage = "Login to korvel",
    .flags = {
        cli::Flag::Text("username", "Enter username").Aliases({"u"}),
        cli::Flag::Text("password", "Password (omit to be prompted securely)").Aliases({"secret", "p"}),
        cli::Flag::Text("server", "Enter server").Aliases({"s"}),
    },
    .action = Login,
};

}  // namespace utils
