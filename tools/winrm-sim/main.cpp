// The stand-in Windows host as a program, for trying kvctl by hand.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "winrm-sim/errorlog_scripts.hpp"
#include "winrm-sim/host.hpp"
#include "winrm-sim/negotiate_auth.hpp"

namespace {
// Written by the signal handler and polled by the loop in main. volatile sig_atomic_t is a type
// the handler may write portably, and it does nothing else.
volatile std::sig_atomic_t stop = 0;
void onSignal(int) { stop = 1; }

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: winrm-sim --root DIR [--port N] [--user U] [--profile 'C:\\Users\\U'] "
               "[--cert F --key F] [--result-size BYTES] [--relative-path] [--keytab F]\n"
               "The password comes from WINRM_SIM_PASSWORD (default: sim-Pa55).\n"
               "--keytab: Negotiate (Kerberos) with the HTTP/<host> keys in F instead of Basic;\n"
               "over plain http only sealed messages are taken.\n");
  std::exit(2);
}
}  // namespace

int main(int argc, char** argv) {
  winrmsim::HostOptions o;
  std::string user = "op";
  bool profileSet = false;
  int port = 5986;
  std::string keytab;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Advances i past the value, so the loop does not read it as an option. An option that ends
    // the command line, such as a last --port, ends in usage.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) usage();
      return argv[++i];
    };
    if (a == "--root") o.rootDir = next();
    else if (a == "--port") port = std::atoi(next().c_str());
    else if (a == "--user") user = next();
    else if (a == "--profile") { o.profile = next(); profileSet = true; }
    else if (a == "--cert") o.certFile = next();
    else if (a == "--key") o.keyFile = next();
    else if (a == "--result-size") o.tool.resultSize = std::strtoull(next().c_str(), nullptr, 10);
    else if (a == "--relative-path") o.tool.relativePath = true;
    else if (a == "--keytab") keytab = next();
    else usage();
  }
  if (o.rootDir.empty()) usage();
  // Waits until all options are read, since --user may follow --profile. With --user bob alone the
  // profile is C:\Users\bob; a given --profile wins in either order.
  if (!profileSet) o.profile = "C:\\Users\\" + user;
  const char* pw = std::getenv("WINRM_SIM_PASSWORD");
  // An unset and an empty variable both fall back to the default password.
  o.auth = std::make_shared<winrmsim::BasicAuthenticator>(user, pw && *pw ? pw : "sim-Pa55");
  std::shared_ptr<winrmsim::NegotiateAuthenticator> negotiate;
  if (!keytab.empty()) {
    // The second field is allowUnencrypted: plain envelopes are taken when --cert was given and
    // refused otherwise.
    negotiate = std::make_shared<winrmsim::NegotiateAuthenticator>(winrmsim::NegotiateOptions{keytab, !o.certFile.empty()});
    // Replaces the Basic authenticator. Host and main share this one object, which lets main read
    // its handshakes at the end.
    o.auth = negotiate;
  }
  winrmsim::Host host(o);
  host.AddScript(winrmsim::RunErrorLogScript);
  if (host.Start(port) < 0) {
    std::fprintf(stderr, "winrm-sim: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::printf("winrm-sim listening on %s\n", host.Url().c_str());
  // A piped stdout is buffered in full, so without the flush a parent process would not see the
  // address while the loop runs.
  std::fflush(stdout);
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  host.Stop();
  // What a benchmark counts: round trips, and Kerberos handshakes accepted.
  std::printf("winrm-sim served %zu requests", host.Requests());
  // Principals holds one entry per completed handshake, so a client that connects twice counts
  // twice.
  if (negotiate) std::printf(", %zu Kerberos handshakes", negotiate->Principals().size());
  std::printf("\n");
  return 0;
}
