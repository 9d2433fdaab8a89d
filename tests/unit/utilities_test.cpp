// Base64, passwords, files and archives, the image-tag rewrite, endpoints.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "commands/utils/about.hpp"
#include "base/archive.hpp"
#include "base/zip_directory.hpp"
#include "base/base64.hpp"
#include "appliance_api/appliance_client.hpp"
#include "appliance_api/endpoints.hpp"
#include "base/exit.hpp"
#include "base/files.hpp"
#include "base/password.hpp"
#include "appliance_api/sed_service.hpp"

namespace fs = std::filesystem;

namespace {

// Each instance owns a fresh directory that goes, with everything in it, when the object leaves
// scope. Tests therefore start empty, and clean up even when an ASSERT returns early.
struct TempFolder {
  TempFolder() {
    // mkdtemp overwrites the X characters in place, so the template has to be a writable array and
    // not a pointer to a literal.
    char t[] = "/tmp/kvctl-unit-XXXXXX";
    path = mkdtemp(t);
  }
  ~TempFolder() { fs::remove_all(path); }
  std::string path;
};

// Reads bytes unchanged. A file that cannot be opened reads as an empty string, so comparing with
// non-empty text also proves that the file exists.
std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Entry {
  std::string name;
  mode_t type;  // AE_IFREG, AE_IFDIR, AE_IFLNK
  std::string data;
  mode_t perm = 0;  // 0: 0755 for folders, 0644 for the rest
};

void writeArchive(const std::string& path, bool zip, const std::vector<Entry>& entries, bool gzip = true) {
  struct archive* a = archive_write_new();
  if (zip) {
    archive_write_set_format_zip(a);
    archive_write_set_format_option(a, "zip", "compression", "store");  // data findable by the tests
  } else {
    if (gzip) archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
  }
  archive_write_open_filename(a, path.c_str());
  for (const auto& e : entries) {
    struct archive_entry* en = archive_entry_new();
    archive_entry_set_pathname(en, e.name.c_str());
    archive_entry_set_filetype(en, e.type);
    archive_entry_set_perm(en, e.perm != 0 ? e.perm : e.type == AE_IFDIR ? 0755 : 0644);
    if (e.type == AE_IFLNK) archive_entry_set_symlink(en, e.data.c_str());
    archive_entry_set_size(en, e.type == AE_IFREG ? static_cast<la_int64_t>(e.data.size()) : 0);
    archive_write_header(a, en);
    if (e.type == AE_IFREG) archive_write_data(a, e.data.data(), e.data.size());
    archive_entry_free(en);
  }
  archive_write_close(a);
  archive_write_free(a);
}

// One tar member written by hand, so any type flag can be had.
std::string tarMember(const std::string& name, char type, const std::string& data) {
  // A tar header is one 512-byte block. Starting from NUL bytes leaves each field not set below
  // empty and ends the name, which must fit the 100 bytes before the mode field.
  std::string h(512, '\0');
  h.replace(0, name.size(), name);
  std::snprintf(&h[100], 8, "%07o", 0644);
  // Sizes are octal text: eleven digits and the closing NUL fill the 12-byte field, so three bytes
  // of data give 00000000003.
  std::snprintf(&h[124], 12, "%011o", static_cast<unsigned>(data.size()));
  std::snprintf(&h[136], 12, "%011o", 0u);
  h[156] = type;
  // The explicit length keeps the NUL that belongs to the magic; a plain literal would stop before
  // it.
  h.replace(257, 6, std::string("ustar\0", 6));
  h.replace(263, 2, "00");
  // The checksum is taken with its own field counted as eight spaces, so this step comes after all
  // other fields are set and before the sum.
  h.replace(148, 8, "        ");
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  // Six octal digits and a NUL replace seven of the eight spaces; the last space stays, as the
  // format expects.
  std::snprintf(&h[148], 8, "%06o", sum);
  // Data is padded to whole blocks: 3 bytes get 509 NULs. The outer modulo makes the padding 0 for
  // empty data or an exact multiple of 512, where a full extra block would shift the next header.
  std::string body = data + std::string((512 - data.size() % 512) % 512, '\0');
  return h + body;
}

// The raw format adds no structure of its own, so the file is just the given bytes under gzip. It
// takes a single regular entry, which is why one nameless entry carries the whole hand-made tar.
void writeGzip(const std::string& path, const std::string& bytes) {
  struct archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_raw(a);
  archive_write_open_filename(a, path.c_str());
  struct archive_entry* en = archive_entry_new();
  archive_entry_set_filetype(en, AE_IFREG);
  archive_write_header(a, en);
  archive_write_data(a, bytes.data(), bytes.size());
  archive_entry_free(en);
  archive_write_close(a);
  archive_write_free(a);
}

}  // namespace

TEST(Base64, DecodesWholeQuantaAndStopsAtTheFirstFault) {
  struct Case {
    std::string in, out;
  } cases[] = {{"YWI=", "ab"}, {"YWJj", "abc"}, {"YQ==", "a"}, {"", ""},
               {"YWJjYW*j", "abc"}, {"YWJjY", "abc"}, {"YW=j", ""}};
  for (const auto& c : cases) EXPECT_EQ(base::Base64Decode(c.in), c.out) << c.in;
  EXPECT_EQ(base::Base64Decode(base::Base64Encode(std::string("\0\xff\x10z", 4))), std::string("\0\xff\x10z", 4));
}

TEST(PasswordGenerator, OneSpecialCharacterAtIndexFive) {
  std::set<std::string> seen;
  std::set<char> specials;
  for (int i = 0; i < 200; ++i) {
    std::string p = base::PasswordGenerator(16);
    ASSERT_EQ(p.size(), 16u);
    ASSERT_TRUE(p[5] == '@' || p[5] == '#') << p;
    specials.insert(p[5]);
    for (size_t k = 0; k < p.size(); ++k) {
      if (k != 5) { ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(p[k]))) << p; }
    }
    seen.insert(p);
  }
  EXPECT_EQ(seen.size(), 200u);
  EXPECT_EQ(specials.size(), 2u);
}

TEST(Files, ReadFileDropsOneTrailingNewline) {
  TempFolder d;
  std::ofstream(d.path + "/a") << "x\r\n\n";
  EXPECT_EQ(base::ReadFile(d.path + "/a"), "x\r\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(base::ReadFile(d.path + "/missing"), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "open " + d.path + "/missing: no such file or directory");
}

TEST(Files, ScratchDirectoryIsPrivateAndUnderTmpdir) {
  TempFolder d;
  setenv("TMPDIR", d.path.c_str(), 1);
  std::string a = base::CreateScratchDirectory();
  std::string b = base::CreateScratchDirectory();
  unsetenv("TMPDIR");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind(d.path + "/.kv_scratch", 0), 0u);
  struct stat st {};
  ASSERT_EQ(stat(a.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// What a reader of the final name can see before, during and after a write.
TEST(Files, AtomicFileShowsTheOldOrTheWholeNewContent) {
  TempFolder d;
  const std::string path = d.path + "/f";
  std::ofstream(path) << "old";
  auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(d.path)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const mode_t mask = base::CurrentUmask();
  struct stat st {};
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  {
    // Not committed (a failure, an early return): the old file stays, no temporary remains.
    base::AtomicFile f(path, 0600);
    ASSERT_EQ(f.Error(), "");
    ASSERT_EQ(fstat(f.Fd(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "final mode (the old file's) from the start";
    EXPECT_TRUE(f.Write("new, half"));
    EXPECT_EQ(slurp(path), "old");
  }
  EXPECT_EQ(slurp(path), "old");
  EXPECT_EQ(entries(), std::vector<std::string>{"f"});
  {
    // Owner-only until done, then the final mode.
    base::AtomicFile f(path, 0644, true);
    ASSERT_EQ(fstat(f.Fd(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(f.Write("new"));
    EXPECT_EQ(f.Commit(), "");
  }
  EXPECT_EQ(slurp(path), "new");
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(entries(), std::vector<std::string>{"f"});
  fs::remove(path);
  {
    base::AtomicFile f(path, 0644);
    ASSERT_EQ(fstat(f.Fd(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask) << "a new file's mode from the start";
  }

  // A symlink at the name is replaced, never followed, and lends no mode.
  const std::string target = d.path + "/target";
  std::ofstream(target) << "target";
  ASSERT_EQ(chmod(target.c_str(), 0664), 0);
  fs::remove(path);
  fs::create_symlink(target, path);
  EXPECT_EQ(base::ReplaceFile(path, "replaced", 0600), "");
  EXPECT_EQ(slurp(target), "target");
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_EQ(slurp(path), "replaced");
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u & ~mask);

  // A folder at the name, or a missing folder: an error naming the path.
  EXPECT_EQ(base::ReplaceFile(d.path, "x", 0600), "open " + d.path + ": is a directory");
  EXPECT_EQ(base::ReplaceFile(d.path + "/no/f", "x", 0600), "open " + d.path + "/no/f: no such file or directory");
}

// A rewrite goes by rename, yet the file keeps what the operator gave it;
// the umask applies only to files that did not exist.
TEST(Files, ReplacedFilesKeepTheirModeNewFilesGetTheGivenOne) {
  TempFolder d;
  const mode_t mask = base::CurrentUmask();
  struct Case {
    const char* what;
    int oldMode;  // -1: no file yet
    mode_t given;
    bool ownerOnlyUntilDone;
    base::ReplacedMode rule;
    mode_t expected;
  } cases[] = {
      {"compose file 0640 rewritten as 0600", 0640, 0600, false, base::ReplacedMode::Kept, 0640},
      {"Dockerfile 0600 rewritten as 0644", 0600, 0644, false, base::ReplacedMode::Kept, 0600},
      {"group-writable kept despite the umask", 0664, 0644, false, base::ReplacedMode::Kept, 0664},
      {"owner-only until done, then the old mode", 0751, 0666, true, base::ReplacedMode::Kept, 0751},
      {"set-id bits are not kept", 06755, 0644, false, base::ReplacedMode::Kept, 0755},
      {"a credential file takes the given mode", 0644, 0600, false, base::ReplacedMode::Given, 0600 & ~mask},
      {"new file", -1, 0644, false, base::ReplacedMode::Kept, 0644 & ~mask},
      {"new file, owner-only until done", -1, 0666, true, base::ReplacedMode::Kept, 0666 & ~mask},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = d.path + "/f" + std::to_string(n++);
    if (c.oldMode >= 0) {
      std::ofstream(path) << "old";
      ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(c.oldMode)), 0);
    }
    base::AtomicFile f(path, c.given, c.ownerOnlyUntilDone, c.rule);
    EXPECT_TRUE(f.Write("new")) << c.what;
    EXPECT_EQ(f.Commit(), "") << c.what;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.expected) << c.what;
    EXPECT_EQ(slurp(path), "new") << c.what;
  }
  EXPECT_EQ(base::ReplaceFile(d.path + "/f0", "again", 0600), "");
  struct stat st {};
  ASSERT_EQ(stat((d.path + "/f0").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // Run as root, the file also keeps its owner and group.
  if (geteuid() != 0) GTEST_SKIP() << "owner and group are kept only when running as root";
  const std::string owned = d.path + "/owned";
  std::ofstream(owned) << "old";
  ASSERT_EQ(chown(owned.c_str(), 4321, 8765), 0);
  ASSERT_EQ(chmod(owned.c_str(), 0640), 0);
  EXPECT_EQ(base::ReplaceFile(owned, "new", 0600), "");
  ASSERT_EQ(stat(owned.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 8765u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(slurp(owned), "new");
}

TEST(Archives, TarGzExtractsFilesAndDirectories) {
  TempFolder d;
  fs::create_directory(d.path + "/out");
  writeArchive(d.path + "/t.tar.gz", false,
               {{"tool", AE_IFDIR, ""}, {"tool/run.sh", AE_IFREG, "#!/bin/sh\necho hi\n"}, {"README", AE_IFREG, "r"}});
  base::ExtractTarGz(d.path + "/t.tar.gz", d.path + "/out");
  EXPECT_EQ(slurp(d.path + "/out/tool/run.sh"), "#!/bin/sh\necho hi\n");
  EXPECT_EQ(slurp(d.path + "/out/README"), "r");
}

TEST(Archives, TarGzRefusesLinksAndTraversal) {
  struct Case {
    std::vector<Entry> entries;
    std::string error;
  } cases[] = {
      {{{"first", AE_IFREG, "1"}, {"link", AE_IFLNK, "/etc/passwd"}, {"after", AE_IFREG, "2"}},
       "ERROR: ExtractTarGz: uknown type:  2 link\n"},
      {{{"../x", AE_IFREG, "evil"}}, "outside the destination: ../x\n"},
      {{{"a/../../x", AE_IFREG, "evil"}}, "outside the destination: a/../../x\n"},
  };
  for (const auto& c : cases) {
    TempFolder d;
    fs::create_directory(d.path + "/out");
    writeArchive(d.path + "/t.tar.gz", false, c.entries);
    testing::internal::CaptureStderr();
    EXPECT_THROW(base::ExtractTarGz(d.path + "/t.tar.gz", d.path + "/out"), base::Exit);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(d.path + "/x"));
    EXPECT_FALSE(fs::exists(d.path + "/out/link"));
    EXPECT_FALSE(fs::exists(d.path + "/out/after"));
  }
  // Entries before the refused one stay.
  TempFolder d;
  fs::create_directory(d.path + "/out");
  writeArchive(d.path + "/t.tar.gz", false, cases[0].entries);
  testing::internal::CaptureStderr();
  EXPECT_THROW(base::ExtractTarGz(d.path + "/t.tar.gz", d.path + "/out"), base::Exit);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(slurp(d.path + "/out/first"), "1");
}

TEST(Archives, TarGzRefusesTypesTheReaderWouldFileAsRegular) {
  struct Case {
    char type;
    std::string name;
    std::string shown;  // the type flag as the log line shows it (controls made visible)
  } cases[] = {{'\0', "old", "^@"}, {'7', "contiguous", "7"}, {'g', "pax_global_header", "g"}};
  for (const auto& c : cases) {
    TempFolder d;
    fs::create_directory(d.path + "/out");
    writeGzip(d.path + "/t.tar.gz", tarMember("first", '0', "1") + tarMember(c.name, c.type, "abc") +
                                        tarMember("after", '0', "2") + std::string(1024, '\0'));
    testing::internal::CaptureStderr();
    EXPECT_THROW(base::ExtractTarGz(d.path + "/t.tar.gz", d.path + "/out"), base::Exit);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ERROR: ExtractTarGz: uknown type:  " + c.shown + " " + c.name + "\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(slurp(d.path + "/out/first"), "1");
    EXPECT_FALSE(fs::exists(d.path + "/out/" + c.name));
    EXPECT_FALSE(fs::exists(d.path + "/out/after"));
  }
  // The same members with ordinary types extract whole.
  TempFolder d;
  fs::create_directory(d.path + "/out");
  writeGzip(d.path + "/t.tar.gz", tarMember("dir/", '5', "") + tarMember("dir/f", '0', "abc") + std::string(1024, '\0'));
  base::ExtractTarGz(d.path + "/t.tar.gz", d.path + "/out");
  EXPECT_EQ(slurp(d.path + "/out/dir/f"), "abc");
}

TEST(Archives, TarGzFailuresAreFatal) {
  TempFolder d;
  fs::create_directory(d.path + "/out");
  std::ofstream(d.path + "/text.tar.gz") << "not gzip at all";
  writeArchive(d.path + "/bare.tar", false, {{"f", AE_IFREG, "x"}}, false);
  struct Case {
    std::string path, error;
  } cases[] = {
      {d.path + "/missing.tar.gz", "ERROR: open " + d.path + "/missing.tar.gz: no such file or directory\n"},
      {d.path + "/text.tar.gz", "ERROR: ExtractTarGz: NewReader failed\n"},
      {d.path + "/bare.tar", "ERROR: ExtractTarGz: NewReader failed\n"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_THROW(base::ExtractTarGz(c.path, d.path + "/out"), base::Exit);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
  }
  EXPECT_FALSE(fs::exists(d.path + "/out/f"));
}

TEST(Archives, UnzipReturnsErrorsInsteadOfEnding) {
  TempFolder d;
  fs::create_directory(d.path + "/out");
  writeArchive(d.path + "/ok.zip", true, {{"dir/", AE_IFDIR, ""}, {"dir/f.txt", AE_IFREG, "zip!"}});
  EXPECT_EQ(base::Unzip(d.path + "/ok.zip", d.path + "/out"), "");
  EXPECT_EQ(slurp(d.path + "/out/dir/f.txt"), "zip!");

  writeArchive(d.path + "/nodir.zip", true, {{"nodir/f.txt", AE_IFREG, "x"}});
  EXPECT_NE(base::Unzip(d.path + "/nodir.zip", d.path + "/out"), "");

  writeArchive(d.path + "/evil.zip", true, {{"../evil.txt", AE_IFREG, "x"}});
  EXPECT_NE(base::Unzip(d.path + "/evil.zip", d.path + "/out").find("../evil.txt"), std::string::npos);
  EXPECT_FALSE(fs::exists(d.path + "/evil.txt"));
  EXPECT_NE(base::Unzip(d.path + "/none.zip", d.path + "/out"), "");
}

// A peer's archive never makes a set-id or sticky file or folder.
TEST(Archives, UnzipClearsSetIdAndStickyBits) {
  TempFolder d;
  fs::create_directory(d.path + "/out");
  writeArchive(
      d.path + "/t.zip", true,
      {{"d/", AE_IFDIR, "", 03775}, {"d/run", AE_IFREG, "#!/bin/sh\n", 06755}, {"d/sticky", AE_IFREG, "s", 01644}});
  ASSERT_EQ(base::Unzip(d.path + "/t.zip", d.path + "/out"), "");
  const mode_t mask = base::CurrentUmask();
  struct Case {
    const char* name;
    mode_t mode;
  } cases[] = {{"d", 0775}, {"d/run", 0755}, {"d/sticky", 0644}};
  for (const auto& c : cases) {
    struct stat st {};
    ASSERT_EQ(stat((d.path + "/out/" + c.name).c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_mode & 07000, 0u) << c.name;
    EXPECT_EQ(st.st_mode & 0777, c.mode & ~mask) << c.name;
  }
}

// The cache takes a zip only when it is whole: its central directory there
// and consistent, every entry's data of its size and CRC.
TEST(Archives, ZipIsVerifiedWhole) {
  TempFolder d;
  const std::string good = d.path + "/good.zip";
  writeArchive(good, true,
               {{"tool/", AE_IFDIR, ""},
                {"tool/winkvtoolpy.exe", AE_IFREG, std::string(5000, 'M')},
                {"tool/README.txt", AE_IFREG, "read me"}});
  ASSERT_EQ(base::VerifyArchive(good), "");
  const std::string whole = slurp(good);
  const size_t dir = whole.find("PK\x01\x02"), end = whole.rfind("PK\x05\x06");
  ASSERT_NE(dir, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  const size_t lastRecord = whole.rfind("PK\x01\x02");
  ASSERT_EQ(whole.compare(lastRecord + 46, 15, "tool/README.txt"), 0);
  auto changed = [&](size_t at, const std::string& bytes) {
    std::string s = whole;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
    std::string error;  // the start of it
  } cases[] = {
      {"cut where the directory starts", whole.substr(0, dir), "zip: no end of central directory record"},
      {"cut inside the directory", whole.substr(0, dir + 20), "zip: no end of central directory record"},
      {"cut inside the end record", whole.substr(0, whole.size() - 3), "zip: no end of central directory record"},
      {"an entry more counted than listed", changed(end + 8, std::string("\x04\x00\x04\x00", 4)), "zip: central directory record 3"},
      {"an entry fewer counted than listed", changed(end + 8, std::string("\x02\x00\x02\x00", 4)),
       "zip: central directory holds more than its end record counts"},
      {"directory moved", changed(end + 16, std::string(1, static_cast<char>(whole[end + 16] + 1))),
       "zip: central directory does not end where its end record starts"},
      {"entry's local header elsewhere", changed(dir + 42, std::string("\x01", 1)), "zip: entry tool/"},
      {"data of another CRC", changed(whole.find("read me"), "READ ME"), ""},
      // The host's unpacking tool reads the directory, not the local headers.
      {"another CRC in the directory only", changed(lastRecord + 16, std::string(1, static_cast<char>(whole[lastRecord + 16] ^ 1))),
       ""},
      {"another size in the directory only", changed(lastRecord + 24, std::string(1, static_cast<char>(whole[lastRecord + 24] + 10))),
       "zip: entry tool/README.txt holds 7 bytes, its directory says 17"},
      {"nothing but the signature", "PK", "zip: no end of central directory record"},
  };
  for (const auto& c : cases) {
    const std::string path = d.path + "/bad.zip";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    std::string error = base::VerifyArchive(path);
    EXPECT_NE(error, "") << c.what;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
  }
}

// A stored zip as other tools write it: the CRC and sizes in the local
// header and in the directory alike.
std::string storedZip(const std::string& name, const std::string& data) {
  auto le = [](uint64_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  const uint32_t crc = base::ZipCrc32(0, data.data(), data.size());
  const std::string sizes = le(crc, 4) + le(data.size(), 4) + le(data.size(), 4) + le(name.size(), 2) + le(0, 2);
  const std::string local = "PK\x03\x04" + le(20, 2) + le(0, 2) + le(0, 2) + le(0, 4) + sizes + name + data;
  const std::string central = "PK\x01\x02" + le(20, 2) + le(20, 2) + le(0, 2) + le(0, 2) + le(0, 4) + sizes +
                              le(0, 2) + le(0, 2) + le(0, 2) + le(0, 4) + le(0, 4) + name;
  return local + central + "PK\x05\x06" + le(0, 4) + le(1, 2) + le(1, 2) + le(central.size(), 4) +
         le(local.size(), 4) + le(0, 2);
}

// Only the directory is wrong: the host's unpacking tool would refuse it.
TEST(Archives, ZipDirectoryHoldsTheEntriesOwnCrcAndSize) {
  TempFolder d;
  const std::string path = d.path + "/tool.zip";
  const std::string whole = storedZip("kvtool/main.py", std::string(3000, 'p'));
  const size_t record = whole.find("PK\x01\x02");
  auto write = [&](std::string bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return base::VerifyArchive(path);
  };
  ASSERT_EQ(write(whole), "");
  std::string crc = whole;
  crc[record + 16] ^= 1;
  EXPECT_EQ(write(crc), "zip: entry kvtool/main.py does not match the CRC its directory gives");
  std::string size = whole;
  size[record + 24] += 10;
  EXPECT_EQ(write(size), "zip: entry kvtool/main.py holds 3000 bytes, its directory says 3010");
}

// Absolute names are taken below the destination; hard links, symbolic
// links and climbing names are refused in both formats.
TEST(Archives, EntriesNeverLeaveTheDestination) {
  {
    TempFolder d;
    fs::create_directory(d.path + "/out");
    writeGzip(d.path + "/abs.tar.gz", tarMember("/abs.txt", '0', "a") + std::string(1024, '\0'));
    base::ExtractTarGz(d.path + "/abs.tar.gz", d.path + "/out");
    EXPECT_EQ(slurp(d.path + "/out/abs.txt"), "a");

    writeGzip(d.path + "/hard.tar.gz", tarMember("h", '1', "") + std::string(1024, '\0'));
    testing::internal::CaptureStderr();
    EXPECT_THROW(base::ExtractTarGz(d.path + "/hard.tar.gz", d.path + "/out"), base::Exit);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ERROR: ExtractTarGz: uknown type:  1 h\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(d.path + "/out/h"));
  }
  struct Case {
    std::vector<Entry> entries;
    std::string error;  // empty: extracts
    std::string inside;  // a file expected below out/
  } cases[] = {
      {{{"/abs.txt", AE_IFREG, "a"}}, "", "abs.txt"},
      {{{"link", AE_IFLNK, "/etc/passwd"}}, "zip: refused entry that is not a regular file: link", ""},
      {{{"d/", AE_IFDIR, ""}, {"d/../../x", AE_IFREG, "evil"}}, "zip: illegal file path outside the destination: d/../../x", ""},
  };
  for (const auto& c : cases) {
    TempFolder d;
    fs::create_directory(d.path + "/out");
    writeArchive(d.path + "/t.zip", true, c.entries);
    EXPECT_EQ(base::Unzip(d.path + "/t.zip", d.path + "/out"), c.error);
    if (!c.inside.empty()) {
      EXPECT_TRUE(fs::is_regular_file(d.path + "/out/" + c.inside));
    }
    EXPECT_FALSE(fs::exists(d.path + "/x"));
    EXPECT_FALSE(fs::exists(d.path + "/out/link"));
  }
}

TEST(RewriteImageTag, LiteralEveryMatchingLineOnly) {
  TempFolder d;
  std::string f = d.path + "/kvctl-compose.yaml";
  std::ofstream(f) << "services:\n  a:\n    image: reg/activity-service:2.3\r\n"
                      "  b:\n    image: reg/activity-service-x:2.3\n"
                      "    image: other/activity-service:1 # again\n";
  chmod(f.c_str(), 0640);
  EXPECT_EQ(appliance_api::RewriteImageTag(f, "activity-service", "2.4&\\1/|s"), "");
  EXPECT_EQ(slurp(f), "services:\n  a:\n    image: reg/activity-service:2.4&\\1/|s\r\n"
                      "  b:\n    image: reg/activity-service-x:2.3\n"
                      "    image: other/activity-service:2.4&\\1/|s\n");
  struct stat st {};
  stat(f.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  std::string before = slurp(f);
  EXPECT_NE(appliance_api::RewriteImageTag(f, "activity-service", "1\nimage: evil"), "");
  EXPECT_EQ(slurp(f), before);
}

TEST(Endpoints, PlaceholdersAreFilledAsPlainText) {
  EXPECT_EQ(appliance_api::Fill<appliance_api::kListHostsByProject>({{"projectName", "my project"}}).Text(),
            "/api/core-engine/v1/nodes/my project/hosts");
  EXPECT_EQ(appliance_api::FillPlaceholders("/{a}/{a}/{b}", {{"a", "{a}x"}, {"b", "1"}}), "/{a}x/{a}x/1");
  EXPECT_EQ(appliance_api::ApplianceClient("http://s", "").Url(appliance_api::kNode + "abc"),
            "http://s/api/core-engine/v1/nodes/abc");
  EXPECT_EQ(appliance_api::ApplianceClient("http://s", "").Url(appliance_api::kVault + appliance_api::kSshVaultsQuery),
            "http://s/api/vault-service/v1/vault/?filter=sshkey&limit=999");
}

TEST(SessionLine, HoursLeftTruncateTowardZero) {
  appliance_api::Headers h;
  h.email = "e";
  h.server = "s";
  h.sessionTimeout = 43200;
  h.serverTime = 1'000'000'000'000;
  EXPECT_EQ(utils::SessionLine(h, h.serverTime + 30 * 60000), "Logged in: e@s, session will expire in: 12 hour/s");
  EXPECT_EQ(utils::SessionLine(h, h.serverTime + 13 * 3600000LL), "Logged in: e@s, session will expire in: -1 hour/s");
  h.sessionTimeout = 5399;
  EXPECT_EQ(utils::SessionLine(h, h.serverTime), "Logged in: e@s, session will expire in: 1 hour/s");
}
