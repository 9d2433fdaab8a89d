#pragma once
// The private container engine that scripts/engine-tests starts: checks that
// it is that engine, makes the test images once (offline, from a static
// shell), and runs the engine's client as the tests need it.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/harness.hpp"

namespace engine_test {

namespace fs = std::filesystem;

// The clients kvctl finds: Debian's engine client and compose tool, whatever
// else (another client in /usr/local/bin) the machine has.
inline constexpr const char* kPath = "/usr/sbin:/usr/bin:/sbin:/bin";

// Images of the test bundle; no registry host, so nothing is ever pulled.
inline const std::string kDbImage = "482910376154/db-service:7.0";
inline const std::string kWebImage = "482910376154/webapp:1.0";
inline const std::string kWebImageNext = "482910376154/webapp:1.1";

struct Ran {
  int status = -1;
  std::string out, err;
};

// Runs a program directly (no shell) with PATH set to kPath.
Ran Run(const std::vector<std::string>& argv, const std::string& dir = "");
inline Ran Docker(std::vector<std::string> args) {
  args.insert(args.begin(), "/usr/bin/docker");
  return Run(args);
}

// Images of the running containers, sorted.
std::vector<std::string> RunningImages();
// Every container, running or not.
std::vector<std::string> AllContainers();
bool ImagePresent(const std::string& image);

// Image archives made once for the whole run: the bundle's (database and
// web images) and the patch's (the web image's next tag).
struct Archives {
  std::string bundle;
  std::string patch;
};
const Archives& ImageArchives();
// Loads the bundle's images unless they are there already.
void EnsureBundleImages();

// Every command line on the machine while it watches (all processes, the
// containers' included), NUL separators shown as blanks.
class CommandLines {
 public:
  CommandLines();
  ~CommandLines();
  std::set<std::string> Stop();

 private:
  std::atomic<bool> stop_{false};
  std::set<std::string> seen_;
  std::thread thread_;
};

// The bundle a test installs from: compose file, env file, the two scripts.
void WriteBundle(const std::string& dir);
inline constexpr const char* kBundleCompose =
    "services:\n"
    "  db-service:\n"
    "    image: 482910376154/db-service:7.0\n"
    "    network_mode: none\n"
    "    environment:\n"
    "      MONGO_INITDB_ROOT_USERNAME: root\n"
    "      MONGO_INITDB_ROOT_PASSWORD: example\n"
    "    volumes:\n"
    "      - /opt/korvel/mongodb-vol/db:/data/db\n"
    "  webapp:\n"
    "    image: 482910376154/webapp:1.0\n"
    "    network_mode: none\n"
    "    volumes:\n"
    "      - /opt/korvel/shared/webapp:/opt/korvel/shared/webapp\n";

// What the stand-in database shell recorded, in call order: its input, and
// whether the credentials it was given were the database's.
struct DatabaseCall {
  std::string input;
  bool authenticated = false;
};
std::vector<DatabaseCall> DatabaseCalls(const std::string& target);

// The value of KEY=... in an env file.
std::string EnvValue(const std::string& envFile, const std::string& key);

}  // namespace engine_test
