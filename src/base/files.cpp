/*
 * Reads whole files and replaces them so that a reader of the name finds either the old content or
 * the new. A replacement goes to a temporary file in the same folder, which Commit flushes, closes
 * and renames over the target. The first failure is remembered and turns the later steps into
 * no-ops, so checking Commit's result is enough. The temporary name is registered with the signal
 * code from before its creation until it is renamed or removed.
 */
#include "base/files.hpp"

#include <cctype>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "base/console.hpp"
#include "base/signals.hpp"

namespace base {

// Reads errno, so call it right after the failing call, before any cleanup that may change it.
std::string OsError(const std::string& op, const std::string& path) {
  std::string reason = std::strerror(errno);
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return op + " " + path + ": " + reason;
}

FileRead ReadWholeFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {"", OsError("open", path)};
  std::string content;
  char buf[65536];
  while (true) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string e = OsError("read", path);
      close(fd);
      return {"", e};
    }
    if (n == 0) break;
    content.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return {std::move(content), ""};
}

// An unreadable file and an empty one both give "", so a caller can't tell them apart by the
// result.
std::string ReadFile(const std::string& path) {
  FileRead r = ReadWholeFile(path);
  if (!r.error.empty()) {
    Out(r.error);
    return "";
  }
  if (!r.content.empty() && r.content.back() == '\n') r.content.pop_back();
  return r.content;
}

std::string WriteFile(const std::string& path, const std::string& text) { return ReplaceFile(path, text, 0666); }

std::string WriteFileMode(const std::string& path, const std::string& text, mode_t mode, int openFlags) {
  // Only this route is atomic. With flags the file is written in place, and a failure midway
  // leaves it partly written.
  if (openFlags == 0) return ReplaceFile(path, text, mode);
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | openFlags, mode);
  if (fd < 0) return OsError("open", path);
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string e = OsError("write", path);
      close(fd);
      return e;
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) return OsError("close", path);
  return "";
}

mode_t CurrentUmask() {
  // /proc tells without the set-and-restore that would race other threads.
  FileRead r = ReadWholeFile("/proc/self/status");
  size_t at = r.content.find("\nUmask:");
  // Seven characters skip "\nUmask:", and strtoul skips the blank after it. The value is octal:
  // "0022" becomes 022.
  if (at != std::string::npos) return static_cast<mode_t>(std::strtoul(r.content.c_str() + at + 7, nullptr, 8));
  mode_t old = umask(022);
  umask(old);
  return old;
}

AtomicFile::AtomicFile(std::string path, mode_t mode, bool ownerOnlyUntilDone, ReplacedMode replaced)
    : path_(std::move(path)), mode_(mode), ownerOnly_(ownerOnlyUntilDone) {
  // For "/etc/app.conf" the temporary file is "/etc/.app.conf.tmp" plus eight hex digits. It
  // shares the target's folder because rename can't cross file systems.
  size_t slash = path_.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  struct stat st {};
  const bool exists = stat(path_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    // No system call failed here, so errno is set by hand for OsError to word.
    errno = EISDIR;
    error_ = OsError("open", path_);
    return;
  }
  // A replaced file keeps its mode, and its owner where we may give it; a
  // symbolic link at the name lends nothing (it is replaced, not followed).
  const bool replacing = exists && replaced == ReplacedMode::Kept && lstat(path_.c_str(), &st) == 0 &&
                         S_ISREG(st.st_mode);
  if (replacing) {
    mode_ = st.st_mode & 0777;  // set-id bits never carry over to content written now
    exactMode_ = true;
  }
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", rd());
    std::string temp = dir + "." + base + ".tmp" + suffix;
    // Tracked before it exists, so a signal in between still removes it.
    TrackTempPath(temp);
    fd_ = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ownerOnly_ ? 0600 : mode_);
    if (fd_ >= 0) {
      temp_ = std::move(temp);
      if (replacing) keepOwnerAndMode(st);
      return;
    }
    // Only a name collision is worth another try; any other failure would recur.
    if (errno != EEXIST) {
      // Named by the file asked for: the temporary name means nothing to the reader.
      error_ = OsError("open", path_);
      UntrackTempPath(temp);
      return;
    }
    UntrackTempPath(temp);
  }
  error_ = "open " + dir + "." + base + ".tmp*: too many collisions";
}

// The open mode went through the umask; the old file's mode must not.
void AtomicFile::keepOwnerAndMode(const struct stat& old) {
  // Only root may give files away, and the call is skipped when the file already has the right
  // owner and group.
  if (geteuid() == 0 && (old.st_uid != 0 || old.st_gid != getegid()) && fchown(fd_, old.st_uid, old.st_gid) != 0) {
    error_ = OsError("chown", path_);
    return;
  }
  if (!ownerOnly_ && fchmod(fd_, mode_) != 0) error_ = OsError("chmod", path_);
}

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Write(const void* data, size_t size) {
  if (!error_.empty()) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = OsError("write", path_);
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Works once: afterwards the descriptor is closed, and a second call returns an error.
std::string AtomicFile::Commit() {
  // fchmod ignores the umask, so a new file's mode is masked by hand: 0666 under 022 becomes 0644.
  // A replaced file's bits are used as they are.
  if (error_.empty() && ownerOnly_ && fchmod(fd_, exactMode_ ? mode_ : mode_ & ~CurrentUmask()) != 0) {
    error_ = OsError("chmod", path_);
  }
  // Flushed before the rename, so that after a crash the new name doesn't point to content that
  // never reached the disk.
  if (error_.empty() && fsync(fd_) != 0) error_ = OsError("write", path_);
  if (error_.empty()) {
    int rc = close(fd_);
    // Cleared even when close fails, or Discard would close the same number again.
    fd_ = -1;
    if (rc != 0) error_ = OsError("write", path_);
  }
  if (error_.empty() && std::rename(temp_.c_str(), path_.c_str()) != 0) error_ = OsError("rename", path_);
  if (!error_.empty()) {
    Discard();
    return error_;
  }
  UntrackTempPath(temp_);
  temp_.clear();
  // The rename itself reaches the disk with the folder's own flush.
  size_t slash = path_.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path_.substr(0, slash));
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A failed folder flush isn't reported, since the new file is already in place.
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return "";
}

// Can be called repeatedly; after a successful Commit it finds nothing to do. The name is
// untracked only after the unlink, so a signal in between still finds it.
void AtomicFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    UntrackTempPath(temp_);
    temp_.clear();
  }
}

std::string ReplaceFile(const std::string& path, std::string_view text, mode_t mode, ReplacedMode replaced) {
  AtomicFile f(path, mode, false, replaced);
  // The result can be ignored because Commit returns the stored error.
  f.Write(text);
  return f.Commit();
}

std::string CreateScratchDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  std::string parent = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = parent + "/.kv_scratch" + std::to_string(rd());
    // mkdir fails if the name exists, so a returned directory is newly made. Removing it is left
    // to the caller.
    if (mkdir(path.c_str(), 0700) == 0) return path;
    if (errno != EEXIST) PrintErrorLog({OsError("mkdir", path)});
  }
  PrintErrorLog({"mkdir " + parent + "/.kv_scratch*: too many collisions"});
}

}  // namespace base
