// Offline discovery: marker parsing, secrets, inventories, result folders
// and the classification of files to upload.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "commands/discover/offline/bulk.hpp"
#include "commands/discover/offline/linux_discovery.hpp"
#include "commands/discover/offline/local.hpp"
#include "commands/discover/offline/upload.hpp"
#include "base/csv.hpp"

namespace {

using namespace discover::offline;
namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/kvctl-offline-unit-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ + "/" + name, std::ios::binary) << text;
    return path_ + "/" + name;
  }

 private:
  std::string path_;
};

TEST(OfflineMarkers, EveryMarkerLineWithAPathCounts) {
  struct Case {
    const char* name;
    std::string output;
    std::vector<std::string> paths;
  };
  const std::vector<Case> cases = {
      {"none", "Collecting ...\nDone\n", {}},
      {"one", "Collecting ...\nDiscover data generated at /opt/x/result-h1.tar.gz\n", {"/opt/x/result-h1.tar.gz"}},
      {"two, last line without newline",
       "Discover data generated at /a/result-1.tar.gz\nnoise\nDiscover data generated at /b/result-2.tar.gz",
       {"/a/result-1.tar.gz", "/b/result-2.tar.gz"}},
      {"marker without a path", "Discover data generated at\nDiscover data generated at \n", {}},
      {"one character of path", "Discover data generated at x\n", {"x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(resultMarkerPaths(c.output), c.paths) << c.name;
}

TEST(OfflineSecrets, KeysAreTextWithBeginAndEndMarks) {
  EXPECT_TRUE(isPrivateKeySecret("-----BEGIN OPENSSH PRIVATE KEY-----\nabc\n-----END OPENSSH PRIVATE KEY-----\n"));
  EXPECT_TRUE(isPrivateKeySecret("x--BEGINy--ENDz"));
  EXPECT_FALSE(isPrivateKeySecret("-----BEGIN only"));
  EXPECT_FALSE(isPrivateKeySecret("PuTTY-User-Key-File-3: ssh-ed25519"));  // another key form: a password
  EXPECT_FALSE(isPrivateKeySecret("s3cret"));
}

TEST(OfflineInventory, NodeCarriesThePortForLinuxOnly) {
  struct Case {
    offlineHost host;
    std::string node;
  };
  const std::vector<Case> cases = {
      {{"linux", "10.0.0.5", "u", "s", "2222"}, "10.0.0.5:2222"},
      {{"linux", "10.0.0.5:2200", "u", "s", "22"}, "10.0.0.5:2200"},
      {{"linux", "10.0.0.5", "u", "s", ""}, "10.0.0.5"},
      {{"windows", "win1", "u", "s", "5985"}, "win1"},
      // An IPv6 literal is no host:port of its own.
      {{"linux", "[::1]", "u", "s", "22922"}, "[::1]:22922"},
      {{"linux", "::1", "u", "s", "22922"}, "[::1]:22922"},
      {{"linux", "[fe80::1%eth0]", "u", "s", "22"}, "[fe80::1%eth0]:22"},
      {{"linux", "[::1]:2200", "u", "s", "22"}, "[::1]:2200"},
      {{"linux", "[::1]", "u", "s", ""}, "[::1]"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.host.node(), c.node) << c.host.host << " " << c.host.port;
}

TEST(OfflineInventory, SecretNamesAFileOrIsItself) {
  TempDir dir;
  const std::string key = dir.Write("id_key", "-----BEGIN KEY-----\nbody\n-----END KEY-----\n");
  struct Case {
    std::string secret;
    std::string raw;
  };
  const std::vector<Case> cases = {
      {key, "-----BEGIN KEY-----\nbody\n-----END KEY-----\n"},
      {dir.path() + "/absent", dir.path() + "/absent"},
      {dir.path(), dir.path()},  // a folder is no key file
      {"plain password", "plain password"},
  };
  for (const auto& c : cases) {
    offlineHost h{"linux", "h", "u", c.secret, ""};
    std::string raw;
    EXPECT_EQ(h.secretRaw(raw), "") << c.secret;
    EXPECT_EQ(raw, c.raw) << c.secret;
  }
}

TEST(OfflineInventory, ParsesRowsAndNamesTheFirstBadLine) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string csv;
    std::string error;
    std::vector<std::string> nodes;  // osType/node/user/secret per host
  };
  const std::vector<Case> cases = {
      {"header, comments, blanks and quotes",
       "osType,host,username,secret,port\n# first lab\n\nLINUX, 10.0.0.5 ,root, \"pa,ss\",2222 ,extra\n"
       "  windows,win1,administrator,\"multi\nline\",5985\n,ignored\n",
       "",
       {"linux/10.0.0.5:2222/root/pa,ss", "windows/win1/administrator/multi\nline"}},
      {"three fields", "# c\nlinux,h,u\n", "inventory line 2: expected at least osType,host,username,secret", {}},
      {"unknown os", "osType,host\n\"aix \",h,u,s\n", "inventory line 2: osType must be 'linux' or 'windows', got \"aix \"", {}},
      {"missing user", "linux,h, ,s\n", "inventory line 1: host, username and secret are required", {}},
      {"a quoted row counts once", "linux,h,u,\"a\nb\"\n# c\nlinux,,u,s\n",
       "inventory line 3: host, username and secret are required", {}},
      {"bare quote", "linux,h\"x,u,s\n", "inventory parse error: parse error on line 1, column 8: bare \" in non-quoted field", {}},
  };
  for (const auto& c : cases) {
    std::vector<offlineHost> hosts;
    std::string err = parseOfflineInventory(dir.Write("inv.csv", c.csv), hosts);
    EXPECT_EQ(err, c.error) << c.name;
    if (!c.error.empty()) continue;
    std::vector<std::string> got;
    for (const auto& h : hosts) got.push_back(h.osType + "/" + h.node() + "/" + h.username + "/" + h.secret);
    EXPECT_EQ(got, c.nodes) << c.name;
  }
  std::vector<offlineHost> hosts;
  EXPECT_EQ(parseOfflineInventory(dir.path() + "/absent.csv", hosts),
            "open " + dir.path() + "/absent.csv: no such file or directory");
}

TEST(OfflineResults, OutDirFallsBackToWorkingDirectoryThenHome) {
  EXPECT_EQ(resolveOutDir("given/dir"), "given/dir");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(resolveOutDir(""), cwd);

  // A working directory that no longer exists cannot be determined.
  TempDir dir;
  const std::string gone = dir.path() + "/gone";
  ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
  int back = open(".", O_RDONLY);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  rmdir(gone.c_str());
  const char* home = getenv("HOME");
  std::string saved = home ? home : "";
  setenv("HOME", "/home/op", 1);
  std::string out = resolveOutDir("");
  setenv("HOME", saved.c_str(), 1);
  ASSERT_EQ(fchdir(back), 0);
  close(back);
  EXPECT_EQ(out, "/home/op/.korvel/uploads");
}

TEST(OfflineResults, CleanRemovesOnlyResultArchives) {
  TempDir dir;
  for (const char* f : {"result-a.zip", "result-b.tar.gz", "result-c.txt", "old-result.zip", "Result-d.zip"}) {
    dir.Write(f, "x");
  }
  fs::create_directory(dir.path() + "/result-x.zip");
  cleanOldResults(dir.path());
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Result-d.zip", "old-result.zip", "result-c.txt", "result-x.zip"}));
  cleanOldResults(dir.path() + "/absent");  // nothing to list: nothing happens
}

TEST(OfflineUpload, ClassifiesASingleFile) {
  struct Case {
    std::string path, osType, error, itemOs;
  };
  const std::vector<Case> cases = {
      {"/d/result-a.tar.gz", "", "", "linux"},
      {"/d/result-b.zip", "", "", "windows"},
      {"/d/result-a.tar.gz", "Linux", "", "Linux"},
      {"/d/result-b.zip", "aix", "", "aix"},
      {"result-b.zip", "linux", "--osType linux expects a .tar.gz file, but got result-b.zip", ""},
      {"/d/result-a.tar.gz", "WINDOWS", "--osType WINDOWS expects a .zip file, but got result-a.tar.gz", ""},
      {"/d/TOOLS.tar.gz", "", "TOOLS.tar.gz is a discovery-tool archive, not discovery data; refusing to upload", ""},
      {"/d/winkvtoolpy-2.zip", "windows", "winkvtoolpy-2.zip is a discovery-tool archive, not discovery data; refusing to upload", ""},
      {"/d/notes.txt", "", "notes.txt is not a .zip or .tar.gz file", ""},
      {"/d/notes.txt", "aix", "notes.txt is not a .zip or .tar.gz file", ""},
      {"/d/result.TAR.GZ", "", "result.TAR.GZ is not a .zip or .tar.gz file", ""},
  };
  for (const auto& c : cases) {
    uploadItem item;
    EXPECT_EQ(classifyFile(c.path, c.osType, item), c.error) << c.path << " " << c.osType;
    if (c.error.empty()) {
      EXPECT_EQ(item.path, c.path);
      EXPECT_EQ(item.osType, c.itemOs) << c.path << " " << c.osType;
    }
  }
}

TEST(OfflineUpload, FolderItemsPutLinuxFirstAndSkipToolArchives) {
  const std::vector<std::string> names = {"WinKvToolPy-1.zip", "a.zip", "notes.txt", "result-a.tar.gz",
                                          "result-b.zip", "tools.tar.gz", "z.tar.gz"};
  struct Case {
    std::string osType;
    std::vector<std::string> order;  // name:osType
  };
  const std::vector<Case> cases = {
      {"", {"result-a.tar.gz:linux", "z.tar.gz:linux", "a.zip:windows", "result-b.zip:windows"}},
      {"Linux", {"result-a.tar.gz:Linux", "z.tar.gz:Linux"}},
      {"windows", {"a.zip:windows", "result-b.zip:windows"}},
      {"aix", {"a.zip:aix", "result-a.tar.gz:aix", "result-b.zip:aix", "z.tar.gz:aix"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const auto& it : folderItems("/d/", names, c.osType)) {
      EXPECT_EQ(it.path.rfind("/d/", 0), 0u) << it.path;
      got.push_back(it.path.substr(3) + ":" + it.osType);
    }
    EXPECT_EQ(got, c.order) << c.osType;
  }
}

TEST(CsvReader, TrimsLeadingBlanksWhenAsked) {
  std::istringstream in("  a,  \"b,c\", d\n");
  base::CsvReader r(in);
  r.trimLeadingSpace = true;
  std::vector<std::string> rec;
  ASSERT_TRUE(r.Next(rec)) << r.Error();
  EXPECT_EQ(rec, (std::vector<std::string>{"a", "b,c", "d"}));
}

}  // namespace
