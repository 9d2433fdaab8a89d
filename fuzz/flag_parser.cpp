// The command-line parser over the real command tree, with every action
// replaced by one that only reads its flags: arguments split at NUL bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "commands/command_tree.hpp"
#include "fuzz_support.hpp"

namespace {

// Only existing actions are replaced. A group without one stays that way, so the parser's path
// that prints help instead of running something is still exercised.
void stubActions(cli::Command& cmd) {
  if (cmd.action) {
    cmd.action = [](cli::Context& ctx) -> cli::Result {
      // Walks from the command that ran up to the root, because a command may read the flags of
      // each level above it, by name or by alias. A lookup that finds no declaration aborts, which
      // the fuzzer reports.
      for (const cli::Command* c = &ctx.command(); c != nullptr; c = c->parent) {
        for (const auto& f : c->flags) {
          ctx.String(f.name);
          ctx.Bool(f.name);
          ctx.Int(f.name);
          ctx.IsSet(f.name);
          for (const auto& a : f.aliases) ctx.String(a);
        }
      }
      ctx.String("output");
      return cli::Ok();
    };
  }
  for (auto& sub : cmd.subcommands) stubActions(*sub);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static cli::App app = [] {
    cli::App a = commands::BuildApp("kvctl", "Logged in: fuzz");
    stubActions(*a.root);
    return a;
  }();
  std::vector<std::string> args = {"kvctl"};
  std::string cur;
  for (size_t i = 0; i < size; ++i) {
    // The bytes a, NUL, b become the arguments "a" and "b"; a trailing NUL adds an empty last
    // argument.
    if (data[i] == 0) {
      args.push_back(cur);
      cur.clear();
    } else {
      cur += static_cast<char>(data[i]);
    }
  }
  if (size > 0) args.push_back(cur);
  // These pointers refer into the strings of args, so args must not change from here until Run
  // returns.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int status = cli::Run(app, static_cast<int>(args.size()), argv.data());
  fuzz::Check(status == 0 || status == 1, "parser exit status " + std::to_string(status));
  return 0;
}
