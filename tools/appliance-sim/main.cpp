// appliance-sim: the stand-in appliance as a program, for the demo.
//   appliance-sim [--port N] [--user U] [--password P | $SIM_PASSWORD] [--cert F --key F]
//                 [--tool-dir D] [--max-upload-mib N]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include <httplib.h>

#include "appliance-sim/appliance.hpp"
#include "appliance-sim/offline_state.hpp"

int main(int argc, char** argv) {
  // Settings come from SIM_PASSWORD first and then the command line. The appliance is built from
  // them, filled with discovery tools, given its body limit and started, after which the main
  // thread waits for a signal. Exit codes are 2 for bad usage, 1 when listening fails and 0 after
  // a signal.
  sim::Options opt;
  int port = 0;
  std::string toolDir;
  long maxUploadMiB = 0;
  // Read before the arguments, so --password wins over the variable. An empty variable leaves the
  // default of sim::Options in place.
  if (const char* p = std::getenv("SIM_PASSWORD"); p && *p) opt.password = p;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the option's value by advancing i, so the loop does not read that value as an option
    // of its own.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "appliance-sim: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--port") port = std::atoi(next().c_str());
    else if (a == "--user") opt.user = next();
    else if (a == "--password") opt.password = next();
    else if (a == "--cert") opt.certFile = next();
    else if (a == "--key") opt.keyFile = next();
    else if (a == "--session-timeout") opt.sessionTimeout = std::atoll(next().c_str());
    else if (a == "--tool-dir") toolDir = next();
    else if (a == "--max-upload-mib") maxUploadMiB = std::atol(next().c_str());
    else {
      std::fprintf(stderr,
                   "usage: appliance-sim [--port N] [--user U] [--password P] [--cert F --key F]"
                   " [--tool-dir D] [--max-upload-mib N]\n");
      return 2;
    }
  }
  // Blocking has to come before Start. A signal then stays pending until sigwait takes it, instead
  // of ending the process by its default action.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);  // the server thread inherits the mask

  sim::Appliance appliance(opt);
  if (!toolDir.empty()) {
    // A tool that cannot be read is reported but does not stop the start.
    std::string missing = sim::LoadOfflineTools(appliance, toolDir);
    if (!missing.empty()) std::fprintf(stderr, "appliance-sim: not in %s: %s\n", toolDir.c_str(), missing.c_str());
  }
  // Big result archives (benchmarks) need more than the default body limit.
  if (maxUploadMiB > 0) appliance.server().set_payload_max_length(static_cast<size_t>(maxUploadMiB) << 20);
  int bound = appliance.Start(port);
  if (bound <= 0) {
    std::fprintf(stderr, "appliance-sim: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::printf("appliance-sim listening on %s\n", appliance.BaseUrl().c_str());
  // Piped output is block buffered, and sigwait would hold this line back from a script waiting
  // for the address.
  std::fflush(stdout);
  int sig = 0;
  sigwait(&set, &sig);
  appliance.Stop();
  return 0;
}
