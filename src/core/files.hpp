#pragma once
#include <fcntl.h>
#include <sys/types.h>

#include <string>

namespace core {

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

// Creates or truncates (0666 before umask). Returns an error text, empty on success.
std::string WriteFile(const std::string& path, const std::string& text);
// Writes all of `text` to `path` opened write-only with `openFlags` added
// (e.g. O_EXCL | O_NOFOLLOW) and `mode` less the umask for a new file.
// Returns an error text, empty on success.
std::string WriteFileMode(const std::string& path, const std::string& text, mode_t mode,
                          int openFlags = O_CREAT | O_TRUNC);

// New 0700 directory ".kv_scratch<random>" under $TMPDIR or /tmp; fatal on failure.
std::string CreateScratchDirectory();

}  // namespace core
