#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

namespace base {

// "<op> <path>: <reason>" from errno, reason in lower case, e.g.
// "open /x: no such file or directory".
std::string OsError(const std::string& op, const std::string& path);

struct FileRead {
  std::string content;
  std::string error;  // empty on success
};
FileRead ReadWholeFile(const std::string& path);

// Whole file with one trailing "\n" removed; on failure the error text goes
// to stdout (no newline) and the result is empty.
std::string ReadFile(const std::string& path);

// Replaces `path` whole (0666 before umask), as ReplaceFile does.
// Returns an error text, empty on success.
std::string WriteFile(const std::string& path, const std::string& text);
// Without extra flags: ReplaceFile with `mode`. With flags (e.g. O_CREAT |
// O_EXCL | O_NOFOLLOW): writes `text` to `path` opened with them, in place.
// Returns an error text, empty on success.
std::string WriteFileMode(const std::string& path, const std::string& text, mode_t mode, int openFlags = 0);

// A file that is complete or absent: written under a temporary name in the
// destination's folder (created exclusively, no symlink followed), flushed to
// disk and renamed onto `path` by Commit. Until then, and whenever Commit is
// not reached (failure, early return, signal), `path` keeps what it had and
// the temporary file is removed. A file replaced keeps its permission bits
// (not set-id ones) and, when running as root, its owner and group; `mode`
// is for a new file.
// What a replaced file's mode becomes: its own (the rule), or the one given
// (credential files, which must be owner-only whatever they were).
enum class ReplacedMode { Kept, Given };

class AtomicFile {
 public:
  // `ownerOnlyUntilDone`: the temporary file is 0600 and gets its final mode
  // just before the rename; otherwise it has that mode from the start.
  AtomicFile(std::string path, mode_t mode, bool ownerOnlyUntilDone = false,
             ReplacedMode replaced = ReplacedMode::Kept);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Error text of the first failure so far, empty while all is well.
  const std::string& Error() const { return error_; }
  bool Write(const void* data, size_t size);
  bool Write(std::string_view text) { return Write(text.data(), text.size()); }
  // fsync, rename, fsync of the folder; returns the error text, empty on success.
  std::string Commit();
  // Removes the temporary file now (Commit not wanted).
  void Discard();
  const std::string& TempPath() const { return temp_; }
  int Fd() const { return fd_; }

 private:
  std::string path_, temp_, error_;
  void keepOwnerAndMode(const struct stat& old);
  mode_t mode_;
  bool exactMode_ = false;  // mode_ is a replaced file's: no umask applies
  bool ownerOnly_;
  int fd_ = -1;
};

// `text` as the whole new content of `path` through AtomicFile; a failure
// leaves the previous file as it was. Returns an error text, empty on success.
std::string ReplaceFile(const std::string& path, std::string_view text, mode_t mode,
                        ReplacedMode replaced = ReplacedMode::Kept);

// The process's file-creation mask, read without changing it.
mode_t CurrentUmask();

// New 0700 directory ".kv_scratch<random>" under $TMPDIR or /tmp; fatal on failure.
std::string CreateScratchDirectory();

}  // namespace base
