/*
 * Builds the container images and bundle files the engine tests install from, and reads back what
 * the containers left on disk. A global test environment checks the engine, packs small root file
 * systems, imports them as images and saves those to archives before the first test runs, which
 * ImageArchives and EnsureBundleImages rely on. Two shell scripts placed in the images play the
 * database: they write the root account and a numbered record per call under /data/db, and
 * DatabaseCalls reads the records through the mounted host folder. CommandLines polls /proc on its
 * own thread until it is stopped.
 */
#include "engine/engine_fixture.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "base/process.hpp"

namespace engine_test {

namespace {

// Started as PID 1 of every test container. A database container (one given
// a root account) takes that account only when its data folder is empty, as
// the real database does; then it idles until stopped.
constexpr const char* kInit = R"SH(#!/bin/sh
if [ -n "$MONGO_INITDB_ROOT_USERNAME" ] && [ -z "$(ls -A /data/db 2>/dev/null)" ]; then
  mkdir -p /data/db
  printf '%s:%s' "$MONGO_INITDB_ROOT_USERNAME" "$MONGO_INITDB_ROOT_PASSWORD" > /data/db/root-account
fi
trap 'exit 0' TERM INT
while :; do sleep 1 & wait $!; done
)SH";

// The database shell: authenticates as the statement on its first input line
// asks (from the environment), refuses credentials the database did not take,
// records what it was given, and fails a script that asks it to.
constexpr const char* kDatabaseShell = R"SH(#!/bin/sh
calls=/data/db/calls
mkdir -p "$calls"
rec="$calls/$(ls "$calls" | wc -l | tr -d ' ')"
mkdir "$rec"
cat > "$rec/input"
case "$(head -n 1 "$rec/input")" in
  *'auth(process.env.KV_DB_USER, process.env.KV_DB_PASSWORD)'*) ;;
  *) echo 'MongoServerError: command requires authentication' >&2; exit 1 ;;
esac
if [ "$KV_DB_USER:$KV_DB_PASSWORD" != "$(cat /data/db/root-account 2>/dev/null)" ]; then
  echo 'MongoServerError: Authentication failed.' >&2
  exit 1
fi
: > "$rec/authenticated"
if grep -q FAIL-ON-PURPOSE "$rec/input"; then exit 1; fi
exit 0
)SH";

// The mode is set by chmod after the write, so the umask does not reduce it: the scripts given
// 0755 stay executable inside the container.
void writeFile(const std::string& path, const std::string& text, mode_t mode) {
  harness::WriteText(path, text);
  chmod(path.c_str(), mode);
}

// Empty lines are dropped, so "a\n\nb\n" gives {"a", "b"} and output that is a lone newline gives
// an empty list.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

// A root file system of the static shell with every applet linked, the two
// scripts above, and /version holding `version`.
void makeRootfs(const std::string& dir, const std::string& version) {
  fs::create_directories(dir + "/bin");
  fs::create_directories(dir + "/usr/bin");
  fs::create_directories(dir + "/data/db");
  fs::create_directories(dir + "/tmp");
  chmod((dir + "/tmp").c_str(), 01777);
  fs::copy_file("/bin/busybox", dir + "/bin/busybox", fs::copy_options::overwrite_existing);
  for (const auto& applet : lines(Run({"/bin/busybox", "--list"}).out)) {
    std::error_code ec;
    // The shell picks its applet from the name it is started under, so a link per name gives the
    // container its commands. The error code keeps a name that cannot be linked from throwing;
    // busybox itself is the copied binary.
    if (applet != "busybox") fs::create_symlink("busybox", dir + "/bin/" + applet, ec);
  }
  writeFile(dir + "/init", kInit, 0755);
  writeFile(dir + "/usr/bin/mongosh", kDatabaseShell, 0755);
  writeFile(dir + "/version", version + "\n", 0644);
}

// Void because the ASSERT macros return from the function they stand in.
void importImage(const std::string& work, const std::string& image, const std::string& version) {
  const std::string rootfs = work + "/rootfs-" + version;
  makeRootfs(rootfs, version);
  const std::string tar = rootfs + ".tar";
  // Packing "." from inside the folder stores relative paths, so init ends up at the image's root
  // and not under the work folder.
  Ran packed = Run({"/bin/tar", "-C", rootfs, "-cf", tar, "."});
  ASSERT_EQ(packed.status, 0) << packed.err;
  // An import carries no start command, so it is set here. The JSON form runs /init directly as
  // PID 1, and a stop signal reaches its trap.
  Ran imported = Docker({"import", "--change", "CMD [\"/init\"]", tar, image});
  ASSERT_EQ(imported.status, 0) << imported.err;
}

// Checks the engine is the private one and makes the archives; once.
class Images : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* dataRoot = std::getenv("KV_ENGINE_DATA_ROOT");
    // Also guards the comparison below, which builds a string from this pointer and must not see
    // null.
    ASSERT_NE(dataRoot, nullptr) << "run these tests through scripts/engine-tests, which starts their engine";
    Ran info = Docker({"info", "--format", "{{.DockerRootDir}}"});
    ASSERT_EQ(info.status, 0) << info.err;
    // Checked before the first image is imported, so a run against another engine ends with
    // nothing changed there.
    ASSERT_EQ(lines(info.out), std::vector<std::string>{dataRoot}) << "not the engine scripts/engine-tests started";

    // The process id keeps the folders of runs going on at the same time apart.
    work_ = (fs::temp_directory_path() / ("kv-engine-images-" + std::to_string(getpid()))).string();
    fs::create_directories(work_);
    importImage(work_, kDbImage, "7.0");
    importImage(work_, kWebImage, "1.0");
    importImage(work_, kWebImageNext, "1.1");
    archives_.bundle = work_ + "/bundle-images.tar";
    archives_.patch = work_ + "/patch-images.tar";
    Ran bundle = Docker({"save", "-o", archives_.bundle, kDbImage, kWebImage});
    ASSERT_EQ(bundle.status, 0) << bundle.err;
    Ran patch = Docker({"save", "-o", archives_.patch, kWebImageNext});
    ASSERT_EQ(patch.status, 0) << patch.err;
  }
  void TearDown() override {
    std::error_code ec;
    // The path is still empty when SetUp ended at the engine check, and then there is nothing to
    // remove.
    if (!work_.empty()) fs::remove_all(work_, ec);
  }
  // Static so that ImageArchives can reach the paths without the instance, which the test
  // framework owns.
  static Archives archives_;

 private:
  std::string work_;
};

Archives Images::archives_;

// The initializer registers the environment before main runs; the framework then owns the object
// and deletes it.
[[maybe_unused]] ::testing::Environment* const kImages = ::testing::AddGlobalTestEnvironment(new Images);

}  // namespace

// A program that did not start gives status -1 with the start error appended to err, so a check
// for status 0 fails and still shows the reason.
Ran Run(const std::vector<std::string>& argv, const std::string& dir) {
  base::ProcessResult r = base::RunProcess(base::ProcessSpec(argv)
                                               .Env("PATH", kPath)
                                               .Out(base::Stream::Capture)
                                               .Err(base::Stream::Capture)
                                               .Dir(dir));
  return {r.started ? r.exitStatus : -1, r.out, r.err + (r.started ? "" : r.error)};
}

// Sorted so that tests can compare with a fixed list whatever order the engine reports. Two
// containers of one image give two entries.
std::vector<std::string> RunningImages() {
  std::vector<std::string> images = lines(Docker({"ps", "--format", "{{.Image}}"}).out);
  std::sort(images.begin(), images.end());
  return images;
}

std::vector<std::string> AllContainers() { return lines(Docker({"ps", "-aq"}).out); }

bool ImagePresent(const std::string& image) { return Docker({"image", "inspect", image}).status == 0; }

const Archives& ImageArchives() { return Images::archives_; }

// Tests may remove these images, so each test's setup can restore them; if one is missing, the
// archive brings back both.
void EnsureBundleImages() {
  if (ImagePresent(kDbImage) && ImagePresent(kWebImage)) return;
  Ran load = Docker({"load", "-i", ImageArchives().bundle});
  ASSERT_EQ(load.status, 0) << load.err;
}

// The thread starts in the body, once the flag and the set it uses are constructed. It passes over
// /proc without pausing, since a process is seen only if it is alive when its entry is read.
CommandLines::CommandLines() {
  thread_ = std::thread([this] {
    while (!stop_.load()) {
      std::error_code ec;
      // Processes can exit during the walk; the error code ends that pass instead of throwing out
      // of the thread.
      for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        std::string cmd = harness::ReadText(it->path().string() + "/cmdline");
        if (cmd.empty()) continue;
        // The kernel ends each argument with a NUL, so "docker\0ps\0" becomes "docker ps ", which
        // a plain text search can match.
        std::replace(cmd.begin(), cmd.end(), '\0', ' ');
        seen_.insert(cmd);
      }
    }
  });
}

CommandLines::~CommandLines() { Stop(); }

// Joining before the set is read is what makes a lock unnecessary. A second call finds nothing to
// join and returns the same set, so the destructor may follow an explicit stop.
std::set<std::string> CommandLines::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  return seen_;
}

// The env file starts with account values that setup has to replace, and each script holds a
// statement by which tests recognise it among the recorded calls.
void WriteBundle(const std::string& dir) {
  fs::create_directories(dir);
  harness::WriteText(dir + "/kvctl-compose.yaml", kBundleCompose);
  harness::WriteText(dir + "/korvelenv",
                     "APP_MODE=enterprise\nDB_URL_WITH_PORT=localhost:1\nDB_USER=someone\nDB_PASSWORD=old\n");
  harness::WriteText(dir + "/korvel-db-setup-appliance.js", "db.getSiblingDB('kv-db').settings.insertOne({});\n");
  harness::WriteText(dir + "/indexesToBeApplied.js", "db.getSiblingDB('kv-db').users.createIndex({email: 1});\n");
}

// The shell script names each record after the number already there, so they run 0, 1, 2 and the
// first missing number ends the list.
std::vector<DatabaseCall> DatabaseCalls(const std::string& target) {
  std::vector<DatabaseCall> calls;
  const std::string dir = target + "/mongodb/data/db/calls";
  for (int i = 0; fs::exists(dir + "/" + std::to_string(i)); ++i) {
    const std::string rec = dir + "/" + std::to_string(i);
    calls.push_back({harness::ReadText(rec + "/input"), fs::exists(rec + "/authenticated")});
  }
  return calls;
}

// The "=" is part of the match, so DB_USER does not pick up DB_USER_X. The first match wins, the
// value is kept untrimmed, and an absent key looks the same as an empty value.
std::string EnvValue(const std::string& envFile, const std::string& key) {
  for (const auto& line : lines(harness::ReadText(envFile))) {
    if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
  }
  return "";
}

}  // namespace engine_test
