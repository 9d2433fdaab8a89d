#include "commands/utils/login.hpp"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/appliance_client.hpp"
#include "core/console.hpp"
#include "core/endpoints.hpp"
#include "core/exit.hpp"
#include "core/format.hpp"
#include "core/json_pretty.hpp"
#include "core/json_record.hpp"
#include "core/peer_text.hpp"
#include "core/rest.hpp"
#include "core/session.hpp"
#include "core/terminal.hpp"
#include "core/strings.hpp"

namespace utils {
namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string credentials() {
  std::string line;
  bool ok = core::ReadLineNoEcho("Enter password: ", line);
  core::Out("\n");
  return ok ? core::TrimSpace(line) : "";
}

// The session file holds whole numbers as plain integers, whatever form the
// appliance sent them in (43200.0, 1.7e12), so they read back as integers.
// Walks with its own stack: the answer may be nested arbitrarily deep.
void wholeNumbersAsIntegers(core::json& root) {
  std::vector<core::json*> todo{&root};
  while (!todo.empty()) {
    core::json& v = *todo.back();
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
    core::Out("Invalid usage. Please supply a username (--username or KV_USERNAME).\n");
    return cli::Reported();
  }

  std::string password = env("KV_PASSWORD");
  if (password.empty()) password = env("KV_SECRET");
  if (password.empty()) password = ctx.String("password");
  if (password.empty()) {
    if (!core::StdinIsTerminal()) {
      core::Out("Invalid usage. Please supply a password (--password or KV_PASSWORD).\n");
      return cli::Reported();
    }
    password = credentials();
  }
  if (password.empty()) {
    core::Out("Invalid usage. Password cannot be empty.\n");
    return cli::Reported();
  }

  std::string server = env("KV_SERVER");
  if (server.empty()) server = ctx.String("server");
  if (server.empty()) {
    core::Out("Invalid usage. Please supply the YELT server URL (--server or KV_SERVER).\n");
    return cli::Reported();
  }
  if (server.back() == '/') server.pop_back();

  core::ordered_json body;
  body["email"] = user;
  body["password"] = password;

  core::HttpResponse res = core::ApplianceClient(server, std::nullopt)
                               .Send({.method = "POST", .path = core::api::kLogin, .body = core::EncodeJson(body)});
  if (res.malformed || res.bodyFailed) core::AbortTransport(res.error);
  if (!res.ok()) {
    core::Out(server + " url is invalid.\n");
    // Where the password was not sent: the operator may mean that server.
    if (!res.refusedRedirect.empty()) core::PrintLog({res.error});
    return cli::Reported();
  }

  // A member no double holds (1e400) reads as null: that member is lost, not the answer.
  core::json answer = core::ParseJson(res.body);
  const core::Record reply(answer);
  bool success = false;
  reply.Read("success", success);
  if (!success) {
    std::string message;
    reply.Read("message", message);
    core::Out(core::VisibleText("Login failed: " + (message.empty() ? std::string("authentication failed") : message) +
                                "\n"));
    return cli::Reported();
  }
  int64_t timeout = 0;
  reply.Read("sessionTimeout", timeout);

  // The whole answer is kept, keys sorted, plus the server it came from.
  // Moved, not copied: copying a deeply nested answer would recurse.
  core::json session = answer.is_object() ? std::move(answer) : core::json::object();
  wholeNumbersAsIntegers(session);
  session["server"] = server;
  // Saved first: a session that could not be kept is no successful login.
  std::string err = core::WriteSessionFile(core::EncodeDeep(session));
  if (!err.empty()) core::AbortTransport(err);
  core::Out(core::Sprintf("Login to %s successful — session valid for %lld hour(s).\n", server.c_str(),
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
