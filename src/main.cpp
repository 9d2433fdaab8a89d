// Program entry: session line, application record, parser, exit status.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "commands/command_tree.hpp"
#include "commands/completion_names.hpp"
#include "commands/utils/about.hpp"
#include "base/abandoned_work.hpp"
#include "base/console.hpp"
#include "base/exit.hpp"
#include "base/limits.hpp"
#include "base/signals.hpp"

namespace {

int run(int argc, char** argv) {
  try {
    // Shell completion asks for names here: no session line, no help entry.
    if (argc > 1 && std::string(argv[1]) == commands::kCompleteEntry) {
      return commands::CompleteNames(std::vector<std::string>(argv + 2, argv + argc));
    }
    bool readable = false;
    appliance_api::Headers session = utils::About(&readable);
    auto now = std::chrono::system_clock::now().time_since_epoch();
    int64_t nowMillis = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    std::string line = readable ? utils::SessionLine(session, nowMillis)
                                : "Not logged in: run 'kvctl login' to start a session";
    std::string program = argc > 0 ? argv[0] : "kvctl";
    if (auto slash = program.rfind('/'); slash != std::string::npos) program = program.substr(slash + 1);
    cli::App app = commands::BuildApp(program, line);
    return cli::Run(app, argc, argv);
  } catch (const base::Exit& e) {
    std::fflush(stdout);
    return cli::Finish({e.kind, e.message, false});
  } catch (const std::exception& e) {
    // A fault of ours must still end as one readable line, not an abort.
    return cli::Finish(cli::Fail(std::string("internal error: ") + e.what()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  base::StartSignalHandling();
  base::RaiseFileLimit();
  int status = run(argc, argv);
  if (base::EndingOnSignal()) base::AwaitSignalEnd();
  if (base::HasAbandonedWork()) {
    // Everything the run wrote is flushed; abandoned threads must not meet
    // the static destructors of the libraries they are still inside.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
  }
  return status;
}
