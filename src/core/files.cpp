#include "core/files.hpp"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "core/console.hpp"

namespace core {

std::string OsError(const std::string& op, const std::string& path) {
  // errno is read here, so this must run before anything that may change it; the read and write
  // loops build the text before they close the descriptor.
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

std::string ReadFile(const std::string& path) {
  FileRead r = ReadWholeFile(path);
  if (!r.error.empty()) {
    Out(r.error);
    return "";
  }
  if (!r.content.empty() && r.content.back() == '\n') r.content.pop_back();
  return r.content;
}

std::string WriteFile(const std::string& path, const std::string& text) { return WriteFileMode(path, text, 0666); }

std::string WriteFileMode(const std::string& path, const std::string& text, unsigned mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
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

std::string CreateScratchDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  std::string parent = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  std::random_device rd;
  // Only a name already taken is retried; other mkdir errors end the run through PrintErrorLog.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = parent + "/.kv_scratch" + std::to_string(rd());
    if (mkdir(path.c_str(), 0700) == 0) return path;
    if (errno != EEXIST) PrintErrorLog({OsError("mkdir", path)});
  }
  PrintErrorLog({"mkdir " + parent + "/.kv_scratch*: too many collisions"});
}

}  // namespace core
