#include "base/archive.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/console.hpp"
#include "base/files.hpp"
#include "base/zip_directory.hpp"

namespace base {
namespace {

std::string cleanPath(const std::string& p) {
  bool absolute = !p.empty() && p[0] == '/';
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string seg = p.substr(i, j - i);
    if (seg == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back("..");
      }
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    i = j + 1;
  }
  std::string out = absolute ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

using ArchivePtr = std::unique_ptr<struct archive, int (*)(struct archive*)>;

// Copies the current entry's data into fd; returns an error text or "".
std::string copyData(struct archive* a, int fd) {
  const void* buf;
  size_t size;
  la_int64_t offset;
  while (true) {
    int r = archive_read_data_block(a, &buf, &size, &offset);
    if (r == ARCHIVE_EOF) return "";
    if (r != ARCHIVE_OK) return archive_error_string(a) ? archive_error_string(a) : "read error";
    // Sparse entries arrive with offsets; honour them.
    if (lseek(fd, offset, SEEK_SET) < 0) return OsError("seek", "");
    const char* p = static_cast<const char*>(buf);
    while (size > 0) {
      ssize_t n = write(fd, p, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return OsError("write", "");
      }
      p += n;
      size -= static_cast<size_t>(n);
    }
  }
}

char tarTypeFlag(struct archive_entry* e) {
  if (archive_entry_hardlink(e) != nullptr) return '1';
  switch (archive_entry_filetype(e)) {
    case AE_IFREG: return '0';
    case AE_IFLNK: return '2';
    case AE_IFCHR: return '3';
    case AE_IFBLK: return '4';
    case AE_IFDIR: return '5';
    case AE_IFIFO: return '6';
    default: return '?';
  }
}

std::string archiveError(struct archive* a) {
  const char* s = archive_error_string(a);
  return s ? s : "unknown archive error";
}

struct UnsupportedEntry {
  size_t index;  // counted as the entries the tar reader hands out
  char type;
  std::string name;
};

std::string headerField(const char* p, size_t n) {
  size_t len = 0;
  while (len < n && p[len] != '\0') ++len;
  return std::string(p, len);
}

uint64_t headerSize(const unsigned char* p) {
  uint64_t v = 0;
  if (p[0] & 0x80) {  // base-256
    for (size_t i = 1; i < 12; ++i) v = (v << 8) | p[i];
    return v;
  }
  for (size_t i = 0; i < 12; ++i) {
    if (p[i] >= '0' && p[i] <= '7') v = v * 8 + (p[i] - '0');
  }
  return v;
}

// The tar reader files the old NUL type flag and unknown ones under regular
// files and absorbs global headers; the raw headers tell them apart. Returns
// the first entry whose type is neither a regular file ("0") nor a directory ("5").
std::optional<UnsupportedEntry> firstUnsupportedEntry(const std::string& archivePath) {
  ArchivePtr a(archive_read_new(), archive_read_free);
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_raw(a.get());
  struct archive_entry* e = nullptr;
  if (archive_read_open_filename(a.get(), archivePath.c_str(), 65536) != ARCHIVE_OK ||
      archive_read_next_header(a.get(), &e) != ARCHIVE_OK) {
    return std::nullopt;
  }
  auto read = [&](char* buf, size_t n) {
    for (size_t got = 0; got < n;) {
      la_ssize_t r = archive_read_data(a.get(), buf + got, n - got);
      if (r <= 0) return false;
      got += static_cast<size_t>(r);
    }
    return true;
  };
  auto skip = [&](uint64_t n) {
    char buf[65536];
    while (n > 0) {
      size_t k = static_cast<size_t>(std::min<uint64_t>(n, sizeof buf));
      if (!read(buf, k)) return false;
      n -= k;
    }
    return true;
  };
  size_t index = 0;
  std::string longName;
  unsigned char hdr[512];
  while (read(reinterpret_cast<char*>(hdr), sizeof hdr)) {
    if (std::all_of(hdr, hdr + 512, [](unsigned char c) { return c == 0; })) break;
    const char* h = reinterpret_cast<const char*>(hdr);
    uint64_t size = headerSize(hdr + 124);
    uint64_t padded = (size + 511) / 512 * 512;
    char type = h[156];
    if (type == 'L') {
      std::string body(static_cast<size_t>(std::min<uint64_t>(padded, 1 << 20)), '\0');
      if (padded > body.size() || !read(body.data(), body.size())) break;
      longName = headerField(body.data(), static_cast<size_t>(size));
      continue;
    }
    if (type == 'x' || type == 'K') {
      if (!skip(padded)) break;
      continue;
    }
    std::string name = headerField(h, 100);
    if (std::string_view(h + 257, 5) == "ustar" && h[345] != '\0') name = headerField(h + 345, 155) + "/" + name;
    if (!longName.empty()) name = longName;
    if (type != '0' && type != '5') return UnsupportedEntry{index, type, name};
    if (!skip(type == '0' ? padded : 0)) break;
    longName.clear();
    ++index;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> JoinInside(const std::string& destDir, const std::string& name) {
  std::string base = cleanPath(destDir);
  std::string joined = cleanPath(destDir + "/" + name);
  if (joined == base) return joined;
  if (base == ".") {
    bool escapes = joined == ".." || joined.rfind("../", 0) == 0 || joined[0] == '/';
    return escapes ? std::nullopt : std::optional<std::string>(joined);
  }
  std::string prefix = base == "/" ? "/" : base + "/";
  if (joined.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return joined;
}

void ExtractTarGz(const std::string& archivePath, const std::string& destDir) {
  // Open ourselves first so a missing file reports the OS error text.
  int probe = open(archivePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (probe < 0) PrintErrorLog({OsError("open", archivePath)});
  close(probe);

  ArchivePtr a(archive_read_new(), archive_read_free);
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  // The gzip layer is required, not merely allowed: a bare tar is refused too.
  if (archive_read_open_filename(a.get(), archivePath.c_str(), 65536) != ARCHIVE_OK ||
      archive_filter_code(a.get(), 0) != ARCHIVE_FILTER_GZIP) {
    PrintErrorLog({"ExtractTarGz: NewReader failed"});
  }
  auto unsupported = firstUnsupportedEntry(archivePath);
  auto refuseType = [](char type, const std::string& name) {
    PrintErrorLog({"ExtractTarGz: uknown type: ", std::string(1, type), name});
  };
  for (size_t index = 0;; ++index) {
    if (unsupported && unsupported->index == index) refuseType(unsupported->type, unsupported->name);
    struct archive_entry* e = nullptr;
    int r = archive_read_next_header(a.get(), &e);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      if (archive_filter_code(a.get(), 0) != ARCHIVE_FILTER_GZIP) {
        PrintErrorLog({"ExtractTarGz: NewReader failed"});
      }
      PrintErrorLog({"ExtractTarGz: Next() failed: ", archiveError(a.get())});
    }
    std::string name = archive_entry_pathname(e) ? archive_entry_pathname(e) : "";
    char type = tarTypeFlag(e);
    if (type != '0' && type != '5') refuseType(type, name);
    auto target = JoinInside(destDir, name);
    if (!target) {
      PrintErrorLog({"ExtractTarGz: refused entry outside the destination:", name});
    }
    if (type == '5') {
      if (mkdir(target->c_str(), 0755) != 0) {
        PrintErrorLog({"ExtractTarGz: Mkdir() failed: ", OsError("mkdir", *target)});
      }
      continue;
    }
    int fd = open(target->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) PrintErrorLog({"ExtractTarGz: Create() failed: ", OsError("open", *target)});
    std::string err = copyData(a.get(), fd);
    close(fd);
    if (!err.empty()) PrintErrorLog({"ExtractTarGz: Copy() failed: ", err});
  }
}

std::string Unzip(const std::string& archivePath, const std::string& destDir) {
  int probe = open(archivePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (probe < 0) return OsError("open", archivePath);
  close(probe);

  ArchivePtr a(archive_read_new(), archive_read_free);
  archive_read_support_format_zip(a.get());
  if (archive_read_open_filename(a.get(), archivePath.c_str(), 65536) != ARCHIVE_OK) {
    return "zip: " + archiveError(a.get());
  }
  while (true) {
    struct archive_entry* e = nullptr;
    int r = archive_read_next_header(a.get(), &e);
    if (r == ARCHIVE_EOF) return "";
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return "zip: " + archiveError(a.get());
    std::string name = archive_entry_pathname(e) ? archive_entry_pathname(e) : "";
    auto target = JoinInside(destDir, name);
    if (!target) return "zip: illegal file path outside the destination: " + name;
    // Set-id and sticky bits from a peer's archive are never kept.
    mode_t perm = archive_entry_perm(e) & 0777;
    auto type = archive_entry_filetype(e);
    if (type == AE_IFDIR) {
      // Like `mkdir -p`; a failure here surfaces when a file is created below it.
      std::string sofar;
      for (size_t i = 0; i <= target->size(); ++i) {
        if (i == target->size() || (*target)[i] == '/') {
          if (!sofar.empty()) mkdir(sofar.c_str(), perm ? perm : 0755);
        }
        if (i < target->size()) sofar += (*target)[i];
      }
      continue;
    }
    if (type != AE_IFREG) return "zip: refused entry that is not a regular file: " + name;
    int fd = open(target->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                  perm ? perm : 0644);
    if (fd < 0) return OsError("open", *target);
    std::string err = copyData(a.get(), fd);
    close(fd);
    if (!err.empty()) return err;
  }
}

namespace {

bool startsWithZipSignature(const std::string& path) {
  char magic[2] = {};
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool zip = pread(fd, magic, 2, 0) == 2 && magic[0] == 'P' && magic[1] == 'K';
  close(fd);
  return zip;
}

// A zip read through its central directory: every entry it lists, each
// one's data the size the directory gives and matching its CRC (the
// library checks that as the data is read).
// Reads the current entry's data to its end, so the library checks it
// (a zip entry's CRC); `bytes` is how far the data reached.
bool readEntryData(struct archive* a, la_int64_t& bytes, uint32_t* crc = nullptr) {
  const void* buf;
  size_t size;
  la_int64_t offset;
  int r;
  while ((r = archive_read_data_block(a, &buf, &size, &offset)) == ARCHIVE_OK) {
    if (crc != nullptr) {
      // A hole between blocks reads as zeros.
      static const unsigned char zeros[4096] = {};
      for (la_int64_t gap = offset - bytes; gap > 0; gap -= static_cast<la_int64_t>(sizeof zeros)) {
        *crc = ZipCrc32(*crc, zeros, static_cast<size_t>(std::min<la_int64_t>(gap, sizeof zeros)));
      }
      *crc = ZipCrc32(*crc, buf, size);
    }
    bytes = offset + size;
  }
  return r == ARCHIVE_EOF;
}

// Every entry read whole and held to what the central directory says of
// it, as the unpacking tool on the host reads it through that directory.
std::string verifyZip(const std::string& archivePath) {
  ZipDirectory dir = ReadZipDirectory(archivePath);
  if (!dir.error.empty()) return dir.error;
  if (dir.entries == 0) return "the archive holds no entries";
  ArchivePtr a(archive_read_new(), archive_read_free);
  archive_read_support_format_zip_seekable(a.get());
  if (archive_read_open_filename(a.get(), archivePath.c_str(), 65536) != ARCHIVE_OK) return archiveError(a.get());
  uint64_t entries = 0;
  while (true) {
    struct archive_entry* e = nullptr;
    int r = archive_read_next_header(a.get(), &e);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return archiveError(a.get());
    const std::string name = archive_entry_pathname(e) ? archive_entry_pathname(e) : "";
    if (entries >= dir.records.size() || dir.records[entries].name != name) {
      return "zip: entry " + name + " is not where the central directory lists it";
    }
    const ZipRecord& listed = dir.records[entries++];
    la_int64_t bytes = 0;
    uint32_t crc = 0;
    const bool file = archive_entry_filetype(e) == AE_IFREG;
    if (!readEntryData(a.get(), bytes, file ? &crc : nullptr)) return archiveError(a.get());
    if (!file) continue;
    if (static_cast<uint64_t>(bytes) != listed.size) {
      return "zip: entry " + name + " holds " + std::to_string(bytes) + " bytes, its directory says " +
             std::to_string(listed.size);
    }
    if (crc != listed.crc) return "zip: entry " + name + " does not match the CRC its directory gives";
  }
  if (entries != dir.entries) {
    return "zip: " + std::to_string(entries) + " entries read, the directory lists " + std::to_string(dir.entries);
  }
  return "";
}

}  // namespace

std::string VerifyArchive(const std::string& archivePath) {
  if (startsWithZipSignature(archivePath)) return verifyZip(archivePath);
  ArchivePtr a(archive_read_new(), archive_read_free);
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  archive_read_support_format_zip(a.get());
  if (archive_read_open_filename(a.get(), archivePath.c_str(), 65536) != ARCHIVE_OK) return archiveError(a.get());
  size_t entries = 0;
  while (true) {
    struct archive_entry* e = nullptr;
    int r = archive_read_next_header(a.get(), &e);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return archiveError(a.get());
    ++entries;
    la_int64_t bytes = 0;
    if (!readEntryData(a.get(), bytes)) return archiveError(a.get());
  }
  if (entries == 0) return "the archive holds no entries";
  return "";
}

}  // namespace base
