#pragma once
// Small helpers shared by the fuzz targets.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace fuzz {

// A finding: libFuzzer reports the abort with the input that caused it.
[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}

inline void Check(bool ok, const std::string& what) {
  if (!ok) Fail(what);
}

// Well-formed UTF-8 (RFC 3629: no overlong forms, surrogates or values past U+10FFFF).
inline bool ValidUtf8(std::string_view s) {
  auto at = [&](size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0x100u; };
  for (size_t i = 0; i < s.size();) {
    unsigned c = at(i);
    auto in = [&](size_t k, unsigned lo, unsigned hi) { return at(i + k) >= lo && at(i + k) <= hi; };
    size_t n = 0;
    if (c < 0x80) n = 1;
    else if (c >= 0xC2 && c <= 0xDF) n = in(1, 0x80, 0xBF) ? 2 : 0;
    else if (c == 0xE0) n = in(1, 0xA0, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
    else if (c == 0xED) n = in(1, 0x80, 0x9F) && in(2, 0x80, 0xBF) ? 3 : 0;
    else if (c >= 0xE1 && c <= 0xEF) n = in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
    else if (c == 0xF0) n = in(1, 0x90, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    else if (c >= 0xF1 && c <= 0xF3) n = in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    else if (c == 0xF4) n = in(1, 0x80, 0x8F) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// A private directory for one fuzzing process, removed at exit.
class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
                       "/kvctl-fuzz-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) Fail("mkdtemp");
    path = tmpl;
  }
  ~ScratchDir() { Clear(path, true); }

  // Removes everything below `dir` (and `dir` itself when asked), whatever
  // permission bits an archive gave it.
  static void Clear(const std::string& dir, bool self) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0700);
    }
    if (self) {
      std::filesystem::remove_all(dir, ec);
    } else {
      for (const auto& e : std::filesystem::directory_iterator(dir, ec)) std::filesystem::remove_all(e.path(), ec);
    }
  }

  std::string path;
};

}  // namespace fuzz

#include <archive.h>
#include <archive_entry.h>
#include <fstream>

#include "base/archive.hpp"

namespace fuzz {

// Writes bytes to a file, gzip-compressed when asked (so mutations reach the
// tar layer instead of failing the gzip checksum).
inline void WriteInput(const std::string& path, std::string_view bytes, bool gzip) {
  if (!gzip) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return;
  }
  struct archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_raw(a);
  if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK) Fail("open " + path);
  struct archive_entry* e = archive_entry_new();
  archive_entry_set_filetype(e, AE_IFREG);
  archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
  archive_write_header(a, e);
  archive_write_data(a, bytes.data(), bytes.size());
  archive_entry_free(e);
  archive_write_close(a);
  archive_write_free(a);
}

// Everything below `top` after an extraction into `dest` (a few levels
// below `top`): the directories leading to dest, and inside dest only
// regular files and directories.
inline void CheckContained(const std::string& top, const std::string& dest) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(top, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string p = it->path().string();
    if (p == dest || p.rfind(dest + "/", 0) == 0) {
      auto st = it->symlink_status(ec);
      Check(std::filesystem::is_regular_file(st) || std::filesystem::is_directory(st),
            "extraction made something other than a file or directory: " + p);
    } else {
      Check(dest.rfind(p + "/", 0) == 0, "extraction wrote outside the destination: " + p);
    }
  }
}

// Whatever name an archive carries, the joined path stays inside.
inline void CheckJoin(const std::string& dest, const std::string& name) {
  auto joined = base::JoinInside(dest, name);
  if (!joined) return;
  Check(*joined == dest || joined->rfind(dest + "/", 0) == 0, "joined path escapes: " + *joined);
  Check(joined->find("/../") == std::string::npos && !joined->ends_with("/.."), "joined path keeps ..: " + *joined);
}

}  // namespace fuzz
