#include "commands/discover/errorlogs/windows_krb5conf.hpp"

#include "base/signals.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "commands/discover/errorlogs/text.hpp"
#include "base/strings.hpp"

namespace discover::errorlogs {
namespace {

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

}  // namespace

std::string pinKDCToIP(const std::string& text, const std::string& address) {
  if (base::TrimSpace(address).empty()) return text;
  std::vector<std::string> lines = base::Split(text, '\n');
  std::string section;
  for (std::string& line : lines) {
    std::string t = base::TrimSpace(line);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      section = base::Lower(t);
      continue;
    }
    if (section != "[realms]") continue;
    std::string l = base::Lower(t);
    if (l.starts_with("kdc=") || l.starts_with("kdc ")) {
      size_t indent = line.find_first_not_of(" \t");
      line = line.substr(0, indent) + "kdc = " + address;
    }
  }
  return joinLines(lines);
}

std::string ensureKrbTCP(const std::string& text) {
  if (base::Lower(text).find("udp_preference_limit") != std::string::npos) return text;
  std::vector<std::string> lines = base::Split(text, '\n');
  for (size_t i = 0; i < lines.size(); ++i) {
    if (base::Lower(base::TrimSpace(lines[i])).starts_with("[libdefaults]")) {
      lines.insert(lines.begin() + static_cast<long>(i) + 1, "    udp_preference_limit = 1");
      return joinLines(lines);
    }
  }
  return "[libdefaults]\n    udp_preference_limit = 1\n" + text;
}

tempKrb5Conf& tempKrb5Conf::operator=(tempKrb5Conf&& other) noexcept {
  if (this != &other) {
    // The file held so far must go first, since its path is about to be overwritten.
    Remove();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

void tempKrb5Conf::Remove() {
  if (!path_.empty()) {
    ::unlink(path_.c_str());
    base::UntrackTempPath(path_);
  }
  path_.clear();
}

tempKrb5Conf tempKrb5Conf::Write(const std::string& content, std::string& error) {
  const char* dir = std::getenv("TMPDIR");
  std::string tmpl = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/kvctl-krb5-XXXXXX.conf";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  // mkstemps creates the file with mode 0600 already.
  int fd = ::mkstemps(name.data(), 5);
  if (fd < 0) {
    error = "open " + tmpl + ": " + std::strerror(errno);
    return {};
  }
  tempKrb5Conf file;
  file.path_ = name.data();
  base::TrackTempPath(file.path_);
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = "write " + file.path_ + ": " + std::strerror(errno);
      ::close(fd);
      return {};  // `file` goes out of scope and removes what was written
    }
    done += static_cast<size_t>(n);
  }
  bool modeSet = ::fchmod(fd, 0600) == 0;
  if (!modeSet) error = "chmod " + file.path_ + ": " + std::strerror(errno);
  if (::close(fd) != 0 && modeSet) error = "close " + file.path_ + ": " + std::strerror(errno);
  if (!error.empty()) return {};
  return file;
}

}  // namespace discover::errorlogs
