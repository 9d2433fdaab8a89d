// Windows offline discovery against the stand-in host: tool placement, the
// two tool runs, and the result download in 2 MiB pieces.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "cli/winrm_fixture.hpp"
#include "commands/discover/offline/windows_discovery.hpp"
#include "commands/discover/offline/winrm_transfer.hpp"
#include "cli/outcome.hpp"
#include "base/exit.hpp"
#include "base/format.hpp"

namespace {

using namespace wintest;
namespace fs = std::filesystem;

// Runs offline discovery of a Windows machine against a simulated host and checks the returned
// path, the error text, the log on stderr and the scripts the host recorded. Start launches the
// host and publishes its port in the environment; then either PlaceTool puts the tool there in
// advance or ToolZip supplies an archive to upload. Discover makes the call and gathers both ways
// of failing, an error string and a thrown core::Exit, into one Outcome. Start has to come first,
// since Local and Ran reach through the running host. The last test runs the kvctl program itself.
constexpr size_t kMiB = 1024 * 1024;

// A failure confined to the host arrives in error with exitStatus still 0; a thrown core::Exit, as
// after a refused login, sets exitStatus and leaves path empty.
struct Outcome {
  std::string path;
  std::string error;
  std::string log;     // stderr
  int exitStatus = 0;  // 1 when the run ended fatally
};

class WindowsOfflineTest : public WinHostTest {
 protected:
  // The host presents a certificate made for the tests, which normal verification would reject.
  void SetUp() override { setenv("KV_TLS_VERIFY", "false", 1); }
  // The environment belongs to the whole process, so a variable left set would leak into later
  // tests. Unsetting one that was never set does no harm.
  void TearDown() override {
    unsetenv("KV_TLS_VERIFY");
    unsetenv("KV_WINRM_PORT");
    unsetenv("KV_DEBUG");
    WinHostTest::TearDown();
  }

  // The port is known only once the host is running, so the variable is set after StartHost.
  // Calling Start again replaces the host and points the variable at the new port.
  void Start(const std::string& profile = "C:\\Users\\op", winrmsim::ToolBehaviour tool = {}) {
    StartHost(profile, tool);
    setenv("KV_WINRM_PORT", std::to_string(host->port()).c_str(), 1);
  }

  // Writes straight into the local directory that stands for the host's drive, so no command shows
  // up in the host's record.
  void PlaceTool(const std::string& profile = "C:\\Users\\op") {
    fs::create_directories(Local(profile + "\\korvel"));
    harness::WriteText(Local(profile + "\\korvel\\winkvtoolpy.exe"), "MZ stand-in");
  }

  // The zip is written beside the host's root directory, not inside it, so the host sees it only
  // if discovery uploads it. Passing other entries builds an archive that lacks the tool.
  std::string ToolZip(const std::vector<std::pair<std::string, std::string>>& entries = {
                          {"winkvtoolpy.exe", "MZ stand-in"}, {"README.txt", "tool"}}) {
    std::string zip = dir.path + "/winkvtoolpy.zip";
    WriteZip(zip, entries);
    return zip;
  }

  Outcome Discover(const std::string& zip, const std::string& pw = "") {
    Outcome o;
    testing::internal::CaptureStderr();
    try {
      o.path = discover::offline::offlineDiscoverWindowsSystem("127.0.0.1", "op", pw.empty() ? password : pw,
                                                               results(), zip, o.error);
    } catch (const base::Exit& e) {
      o.exitStatus = cli::ExitStatus(e.kind, false);
    }
    o.log = testing::internal::GetCapturedStderr();
    return o;
  }

  // Neither level of this path exists at the start of a test, so discovery has to create both.
  std::string results() const { return dir.path + "/results/sub"; }

  // Commands the host ran whose decoded script contains `part`.
  size_t Ran(const std::string& part) {
    // Each command counts once, however often the text occurs in it. The record belongs to the
    // current host.
    size_t n = 0;
    for (auto& c : host->Commands()) n += c.script.find(part) != std::string::npos;
    return n;
  }
};

bool Has(const std::string& log, const std::string& line) { return log.find(line) != std::string::npos; }

TEST_F(WindowsOfflineTest, ToolAlreadyOnTheHostIsNotUploaded) {
  Start();
  PlaceTool();
  // The DEBUG lines checked below depend on this setting.
  setenv("KV_DEBUG", "true", 1);
  auto o = Discover("");  // no local zip is needed
  ASSERT_EQ(o.error, "") << o.log;
  EXPECT_EQ(o.path, results() + "/result-winhost.zip");
  EXPECT_EQ(harness::ReadText(o.path),
            harness::ReadText(Local("C:\\Users\\op\\korvel\\DiscoveryData\\result-winhost.zip")));
  // Masking with perms::all drops the file type and compares only the mode bits.
  EXPECT_EQ(fs::status(results()).permissions() & fs::perms::all, fs::perms(0755));
  // No WriteAllBytes and no Expand-Archive together show that nothing was uploaded or unpacked.
  EXPECT_EQ(Ran("WriteAllBytes"), 0u);
  EXPECT_EQ(Ran("Expand-Archive"), 0u);
  EXPECT_TRUE(Has(o.log, "DEBUG: Remote user home: C:\\Users\\op\n"));
  EXPECT_TRUE(Has(o.log, "DEBUG: Working folder already present: C:\\Users\\op\\korvel\n"));
  EXPECT_TRUE(Has(o.log, "DEBUG: Found winkvtoolpy.exe at C:\\Users\\op\\korvel\\winkvtoolpy.exe\n"));
  EXPECT_TRUE(Has(o.log, "INFO: Triggering offline discovery on 127.0.0.1\n"));
  EXPECT_TRUE(Has(o.log, "DEBUG: Remote result file: C:\\Users\\op\\korvel\\DiscoveryData\\result-winhost.zip\n"));
  EXPECT_TRUE(Has(o.log, "INFO: Downloading result result-winhost.zip from 127.0.0.1\n"));
  EXPECT_FALSE(Has(o.log, "not found on"));
  EXPECT_EQ(host->OpenShells(), 0);
}

TEST_F(WindowsOfflineTest, MissingToolIsUploadedExpandedAndVerified) {
  Start();
  std::string zip = ToolZip();
  // PlaceTool was not called, so the working folder is missing as well and must be created first.
  auto o = Discover(zip);
  ASSERT_EQ(o.error, "") << o.log;
  EXPECT_TRUE(fs::exists(o.path));
  EXPECT_EQ(harness::ReadText(Local("C:\\Users\\op\\korvel\\winkvtoolpy.exe")), "MZ stand-in");
  EXPECT_FALSE(fs::exists(Local("C:\\Users\\op\\korvel\\winkvtoolpy.zip")));  // removed after expansion
  EXPECT_EQ(Ran("WriteAllBytes"), 1u);
  // The log must report the size of the local zip, so the expected number is read from the file,
  // not fixed here.
  auto zipSize = std::to_string(fs::file_size(zip));
  EXPECT_TRUE(Has(o.log, "INFO: Created working folder C:\\Users\\op\\korvel on 127.0.0.1\n"));
  EXPECT_TRUE(Has(o.log, "INFO: winkvtoolpy.exe not found on 127.0.0.1; copying winkvtoolpy.zip to the host "
                         "and unzipping ...\n"));
  EXPECT_TRUE(Has(o.log, "INFO: Streaming " + zipSize + " bytes to 127.0.0.1 over WinRM ...\n"));
  EXPECT_TRUE(Has(o.log, "INFO: winkvtoolpy.exe is ready at C:\\Users\\op\\korvel\\winkvtoolpy.exe\n"));
}

TEST_F(WindowsOfflineTest, ToolArchiveAsTheApplianceHandsItOut) {
  Start();
  std::string packed = dir.path + "/packed";
  // KVCTL_DISCOVERY_TOOL_DIR has to be defined by the build as a string. The script's output is
  // discarded, so its exit status is the only sign of failure.
  std::string cmd = std::string(KVCTL_DISCOVERY_TOOL_DIR) + "/make-archives " + packed + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto o = Discover(packed + "/winkvtoolpy.zip");
  ASSERT_EQ(o.error, "") << o.log;
  // Comparing with the source file shows that the tool came through packing, upload and expansion
  // unchanged.
  EXPECT_EQ(harness::ReadText(Local("C:\\Users\\op\\korvel\\winkvtoolpy.exe")),
            harness::ReadText(std::string(KVCTL_DISCOVERY_TOOL_DIR) + "/winkvtoolpy.exe"));
  EXPECT_TRUE(fs::exists(o.path));
}

TEST_F(WindowsOfflineTest, ToolThatCannotBePlacedEndsWithTheCause) {
  Start();
  const std::string wrapper = "failed to place winkvtoolpy.exe on 127.0.0.1: ";
  std::string notZip = dir.path + "/broken.zip";
  harness::WriteText(notZip, "{\"message\":\"not a zip\"}");
  // The cases fail at different stages: no zip to send, a zip that unpacks but does not hold the
  // tool, and a file that cannot be unpacked at all.
  struct Case {
    std::string zip;
    std::string errorStart;
  } cases[] = {
      {"", wrapper + "no local winkvtoolpy.zip available to copy"},
      {ToolZip({{"other.exe", "x"}}), wrapper + "unzip on host failed: FAIL "},
      {notZip, wrapper + "unzip on host failed: FAIL Expand-Archive : zip: "},
  };
  // The cases share one host, so its command record keeps growing. Expecting 0 each time still
  // works, because none of them may get as far as running the tool.
  for (auto& c : cases) {
    auto o = Discover(c.zip);
    EXPECT_EQ(o.path, "") << c.zip;
    // Only the start is compared, since the host's own message follows it. An error shorter than
    // the expected start simply compares unequal.
    EXPECT_EQ(o.error.substr(0, c.errorStart.size()), c.errorStart) << c.zip;
    EXPECT_EQ(Ran("discover offline"), 0u) << c.zip;
  }
}

TEST_F(WindowsOfflineTest, ResultIsFetchedInPiecesOfTwoMiB) {
  // The sizes sit around the piece boundary. Exactly 2097152 bytes must take one read with no
  // empty one after it, and one byte more adds a second read of count 1 at offset 2097152.
  struct Case {
    size_t size;
    std::vector<std::string> reads;  // "count,offset" of each piece
  } cases[] = {
      {1, {"1,0"}},
      {2 * kMiB, {"2097152,0"}},
      {2 * kMiB + 1, {"2097152,0", "1,2097152"}},
  };
  for (auto& c : cases) {
    winrmsim::ToolBehaviour tool;
    tool.resultSize = c.size;
    Start("C:\\Users\\op", tool);
    PlaceTool();
    auto o = Discover("");
    ASSERT_EQ(o.error, "") << c.size << o.log;
    EXPECT_EQ(fs::file_size(o.path), c.size);
    EXPECT_EQ(harness::ReadText(o.path),
              harness::ReadText(Local("C:\\Users\\op\\korvel\\DiscoveryData\\result-winhost.zip")));
    std::vector<std::string> reads;
    for (auto& cmd : host->Commands()) {
      auto at = cmd.script.find("$b=[byte[]]::new(");
      if (at == std::string::npos) continue;
      // The prefix "$b=[byte[]]::new(" is 17 characters long, so the count starts at index 17 and
      // ends before the first closing parenthesis. This relies on the script beginning with that
      // prefix: "$b=[byte[]]::new(2097152)" gives "2097152".
      std::string count = cmd.script.substr(17, cmd.script.find(')') - 17);
      // Adding 5 steps over "Seek(", and the offset runs up to the next comma, so
      // "Seek(2097152,'Begin')" gives "2097152".
      auto seek = cmd.script.find("Seek(") + 5;
      reads.push_back(count + "," + cmd.script.substr(seek, cmd.script.find(',', seek) - seek));
    }
    EXPECT_EQ(reads, c.reads) << c.size;
    // The host is stopped before its root is deleted. Clearing both directories keeps a file of
    // the previous size from satisfying the next case.
    host->Stop();
    fs::remove_all(dir.path + "/c");
    fs::remove_all(results());
  }
}

TEST_F(WindowsOfflineTest, EmptyResultIsAnErrorShowingTheSize) {
  winrmsim::ToolBehaviour tool;
  // The tool still names a result file, but it has no content. The error therefore quotes a size
  // of "0", unlike the empty size for a file that does not exist.
  tool.resultSize = 0;
  Start("C:\\Users\\op", tool);
  PlaceTool();
  auto o = Discover("");
  EXPECT_EQ(o.path, "");
  EXPECT_EQ(o.error, "failed to download result from 127.0.0.1: remote file "
                     "C:\\Users\\op\\korvel\\DiscoveryData\\result-winhost.zip is missing or empty (size=\"0\")");
}

TEST_F(WindowsOfflineTest, ResultPathFromTheToolOutput) {
  // With a relative path in the tool's output, discovery has to work out the full remote location
  // before it can download.
  winrmsim::ToolBehaviour relative;
  relative.relativePath = true;
  Start("C:\\Users\\op", relative);
  PlaceTool();
  auto o = Discover("");
  ASSERT_EQ(o.error, "") << o.log;
  EXPECT_EQ(o.path, results() + "/result-winhost.zip");
  host->Stop();

  // A tool that prints no path leaves nothing to download. That is reported as an error and an
  // INFO hint, not as a fatal exit.
  winrmsim::ToolBehaviour silent;
  silent.printPath = false;
  Start("C:\\Users\\op", silent);
  PlaceTool();
  auto none = Discover("");
  EXPECT_EQ(none.path, "");
  EXPECT_EQ(none.error, "no result file produced on 127.0.0.1");
  EXPECT_TRUE(Has(none.log, "INFO: Offline discovery produced no result file on 127.0.0.1 - check the discovery "
                            "output (run with KV_DEBUG=true).\n"));
}

// A result name the host chooses is written only when it is a plain
// result-....zip name; anything else fails the host and writes nothing.
TEST_F(WindowsOfflineTest, ResultNamesThatAreNotPlainResultNamesAreRefused) {
  const std::vector<std::string> names = {".bashrc", "notes.zip", "result-\x1b]0;owned\x07.zip", "result-.zip"};
  for (const auto& name : names) {
    winrmsim::ToolBehaviour tool;
    tool.resultName = name;
    Start("C:\\Users\\op", tool);
    PlaceTool();
    auto o = Discover("");
    EXPECT_EQ(o.path, "") << name;
    EXPECT_TRUE(o.error.starts_with("refusing result file name " + base::Quote(name) + " from 127.0.0.1: "))
        << o.error;
    EXPECT_FALSE(fs::exists(results()) && !fs::is_empty(results())) << name;
    EXPECT_EQ(Ran("OpenRead"), 0u) << name;
    host->Stop();
  }
}

// The stand-in reads single-quoted literals as PowerShell does, so a
// typographic apostrophe that is not doubled ends the literal there.
TEST_F(WindowsOfflineTest, ProfilePathWithAnApostrophe) {
  // quoted is the literal expected in the scripts, with each kind of single quote doubled: o'brien
  // becomes o''brien, and U+2018, U+2019, U+201A and U+201B are doubled the same way.
  struct Case {
    std::string profile, quoted;
  } cases[] = {
      {"C:\\Users\\o'brien", "'C:\\Users\\o''brien\\korvel'"},
      {"C:\\Users\\o\u2019brien", "'C:\\Users\\o\u2019\u2019brien\\korvel'"},
      {"C:\\Users\\\u2018q\u201a\u201b", "'C:\\Users\\\u2018\u2018q\u201a\u201a\u201b\u201b\\korvel'"},
  };
  for (const auto& c : cases) {
    Start(c.profile);
    // Uploading the tool instead of placing it takes the quoted path through the folder, upload
    // and expansion steps as well.
    std::string zip = ToolZip();
    auto o = Discover(zip);
    ASSERT_EQ(o.error, "") << c.profile << "\n" << o.log;
    EXPECT_EQ(harness::ReadText(o.path),
              harness::ReadText(Local(c.profile + "\\korvel\\DiscoveryData\\result-winhost.zip")));
    EXPECT_TRUE(fs::exists(Local(c.profile + "\\korvel\\winkvtoolpy.exe"))) << c.profile;
    EXPECT_GT(Ran(c.quoted), 0u) << c.profile;
    host->Stop();
    // Each profile produces the same local file name, so the old copy is removed before the next
    // case is compared.
    fs::remove(o.path);
  }
}

TEST_F(WindowsOfflineTest, WrongPasswordOrUntrustedCertificateIsFatal) {
  Start();
  auto o = Discover("", "wrong");
  EXPECT_EQ(o.exitStatus, 1);
  EXPECT_TRUE(Has(o.log, "ERROR: http response error: 401 - invalid credentials\n")) << o.log;
  // The login fails before any command reaches the host, so the missing tool is never noticed.
  EXPECT_TRUE(host->Commands().empty());

  // Without the variable verification is on, and the correct password is used this time, so the
  // certificate is the only cause left.
  unsetenv("KV_TLS_VERIFY");
  auto tls = Discover("");
  EXPECT_EQ(tls.exitStatus, 1);
  EXPECT_TRUE(Has(tls.log, "ERROR: Post \"https://127.0.0.1:" + std::to_string(host->port()) + "/wsman\": "))
      << tls.log;
  EXPECT_TRUE(Has(tls.log, "certificate")) << tls.log;
  EXPECT_TRUE(host->Commands().empty());
}

TEST_F(WindowsOfflineTest, UploadAndDownloadReportTheirFailures) {
  Start();
  fs::create_directories(Local("C:\\Users\\op\\korvel"));
  testing::internal::CaptureStderr();
  std::string missingLocal =
      discover::offline::winrmStreamUpload("127.0.0.1", "op", password, dir.path + "/nope.zip", "C:\\x\\y.zip");
  std::string missingRemote = discover::offline::winrmDownloadFile("127.0.0.1", "op", password,
                                                                  "C:\\Users\\op\\none.zip", dir.path + "/n.zip");
  testing::internal::GetCapturedStderr();
  // The local file is reported as the cause even though the remote target folder does not exist
  // either.
  EXPECT_EQ(missingLocal, "cannot read local " + dir.path + "/nope.zip: open " + dir.path +
                              "/nope.zip: no such file or directory");
  EXPECT_EQ(missingRemote, "remote file C:\\Users\\op\\none.zip is missing or empty (size=\"\")");
}

// A download that fails after its first piece leaves the previous file at
// the destination as it was and no partial file beside it.
TEST_F(WindowsOfflineTest, AFailedDownloadLeavesNothingPartial) {
  Start();
  const std::string remote = "C:\\Users\\op\\big.zip";
  fs::create_directories(Local("C:\\Users\\op"));
  // Five MiB take three pieces, at offsets 0, 2097152 and 4194304, so a failure at the second
  // comes after data has already arrived.
  harness::WriteText(Local(remote), std::string(5 << 20, 'z'));
  // Returning nullopt leaves a script to the host's usual handling; only the read at the second
  // offset is answered with exit code 1 and an error text.
  host->AddScript([](const std::string& script, const std::string&, winrmsim::Host&) -> std::optional<winrmsim::ScriptRun> {
    if (script.find("Seek(2097152,") == std::string::npos) return std::nullopt;
    return winrmsim::ScriptRun{1, "", "the device is not ready"};
  });
  const std::string dest = dir.path + "/got/big.zip";
  fs::create_directories(dir.path + "/got");
  harness::WriteText(dest, "previous");
  testing::internal::CaptureStderr();
  std::string err = discover::offline::winrmDownloadFile("127.0.0.1", "op", password, remote, dest);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "winrm read failed at offset 2097152: the device is not ready");
  EXPECT_EQ(harness::ReadText(dest), "previous");
  // The only entry may be the earlier file, so a leftover temporary under another name would raise
  // the count to 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path + "/got"), fs::directory_iterator()), 1);
}

}  // namespace

namespace {

TEST_F(WindowsOfflineTest, DiscoverLocalRunsAWindowsHostEndToEnd) {
  Start();
  harness::Kvctl kv;
  // No zip is named on the command line; the program has to find it in the .korvel folder of its
  // home.
  fs::create_directories(kv.home() + "/.korvel");
  WriteZip(kv.home() + "/.korvel/winkvtoolpy.zip", {{"winkvtoolpy.exe", "MZ stand-in"}});
  std::map<std::string, std::string> env = {{"KV_WINRM_PORT", std::to_string(host->port())},
                                            {"KV_TLS_VERIFY", "false"}};
  std::string out = kv.home() + "/results";
  // The secret goes into a copy, so env stays without it and the second run gets its password from
  // the command line alone.
  auto withSecret = env;
  withSecret["KV_OFFLINE_SECRET"] = password;
  auto r = kv.Run({"discover", "local", "--osType", "windows", "--node", "127.0.0.1", "--userName", "op",
                   "--out-dir", out, "--project", "P"},
                  withSecret);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.err, "INFO: Saved: " + out + "/result-winhost.zip\n")) << r.err;
  EXPECT_TRUE(Has(r.err, "INFO: Upload it to the appliance with:  kvctl discover upload --osType windows --project P "
                         "--dirPath " + out + "\n"));
  EXPECT_EQ(harness::ReadText(out + "/result-winhost.zip"),
            harness::ReadText(Local("C:\\Users\\op\\korvel\\DiscoveryData\\result-winhost.zip")));

  auto bad = kv.Run({"discover", "local", "--osType", "windows", "--node", "127.0.0.1", "--userName", "op",
                     "--password", "wrong", "--out-dir", out},
                    env);
  EXPECT_EQ(bad.status, 1);
  EXPECT_TRUE(Has(bad.err, "ERROR: http response error: 401 - invalid credentials\n")) << bad.err;
}

}  // namespace
