#include "commands/transform/artifacts.hpp"

#include <sys/random.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <string_view>

#include "commands/transform/lookups.hpp"
#include "commands/utils/about.hpp"
#include "base/console.hpp"
#include "base/format.hpp"
#include "base/strings.hpp"

namespace transform {
namespace {

// Ids from the session and the appliance become path segments; one that is
// empty or could leave its parent selects no directory at all.
bool plainSegment(const std::string& s) {
  // A NUL is refused too, since calls that take c_str() would stop reading the path there.
  return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos && s.find('\0') == std::string::npos;
}

// `dir` must not be empty, because back() needs a character. The Windows base already ends in a
// slash while a Linux directory does not, and both come out with one separator.
std::string joinEntry(const std::string& dir, const std::string& name) {
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

std::string ArtifactDirectory(const std::string& os, const std::string& userId, const std::string& nodeId) {
  if (os == "linux") {
    if (!plainSegment(userId) || !plainSegment(nodeId)) return "";
    return std::string(kArtifactBase) + userId + "/" + nodeId;
  }
  if (os == "windows") return kArtifactBase;
  return "";
}

std::vector<std::string> PreparedDirectories(const std::string& dir, const std::string& os,
                                             const std::string& profileName) {
  std::string needle = os == "linux" ? profileName : ".kv-tr-box";
  if (os == "linux") std::erase(needle, ':');
  struct Entry {
    std::string name;
    struct timespec mtime;
  };
  std::vector<Entry> entries;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    struct stat st {};
    if (lstat(e.path().c_str(), &st) != 0) continue;
    entries.push_back({e.path().filename().string(), st.st_mtim});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.mtime.tv_sec != b.mtime.tv_sec) return a.mtime.tv_sec > b.mtime.tv_sec;
    return a.mtime.tv_nsec > b.mtime.tv_nsec;
  });
  std::vector<std::string> out;
  for (const auto& e : entries) {
    if (e.name.find(needle) == std::string::npos) continue;
    std::string path = joinEntry(dir, e.name);
    base::PrintDebugLog({"Found Directory " + os + ":", path});
    out.push_back(path);
  }
  return out;
}

ProfileDirectories fetchProfileDirectories(const std::string& project, const std::string& profileName) {
  base::PrintDebugLog({"Local system OS is:", "linux"});
  base::PrintDebugLog({"Working base directory is:", kArtifactBase});
  const appliance_api::Headers session = utils::About();
  const TransformProfileData profiles = getProfilesFromWave(project);
  const TranformProfile* p = LastProfileNamed(profiles, profileName);
  if (p == nullptr || p->additionalData.buildBoxType.empty()) {
    const std::string missing = "✗ Profile '" + profileName + "' not found in project '" + project + "'.\n";
    return {{}, "", cli::SayNow(cli::NotFound(missing, cli::Std::Out))};
  }
  const std::string os = p->additionalData.buildBoxType;
  const std::string node = p->nodeProcessesMaps.empty() ? "" : p->nodeProcessesMaps.front().nodeId;
  const std::string dir = ArtifactDirectory(os, session.id, node);
  base::Out("ℹ Looking for transform artifacts in: " + dir + "\n");
  std::error_code ec;
  if (dir.empty() || !std::filesystem::exists(dir, ec)) {
    base::Out("✗ No local transform artifacts found. This command only works on the buildbox machine after a "
              "transform has been triggered.\n");
    return {{}, "", cli::Reported()};
  }
  return {PreparedDirectories(dir, os, profileName), os, cli::Ok()};
}

namespace {

bool lowerAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// One path component of a repository name as the engine's reference grammar
// has it: letters and digits joined by ".", "_", "__" or dashes. Any other
// run of characters becomes one dash; none leads or trails.
std::string nameComponent(std::string_view text) {
  std::string out, sep;
  for (char c : text) {
    if (!lowerAlnum(c)) {
      sep += (c == '.' || c == '_' || c == '-') ? c : '#';
      continue;
    }
    if (!out.empty() && !sep.empty()) {
      bool dashes = sep.find_first_not_of('-') == std::string::npos;
      out += (sep == "." || sep == "_" || sep == "__" || dashes) ? sep : "-";
    }
    sep.clear();
    out += c;
  }
  return out;
}

// A tag: word characters, dots and dashes, not starting with either of the
// last two, at most 128 characters.
std::string tagOf(std::string_view text) {
  std::string out;
  for (char c : text) {
    bool word = lowerAlnum(c) || c == '_';
    if (out.empty() && !word) continue;
    out += (word || c == '.' || c == '-') ? c : '-';
  }
  if (out.size() > 128) out.resize(128);
  return out.empty() ? "latest" : out;
}

}  // namespace

std::string ImageName(const std::string& profileName) {
  std::string name = profileName;
  const bool tagged = name.find(':') != std::string::npos;
  // Blanks go as the unnamed case always did; what else the engine would
  // refuse ("invalid reference format") is mapped into its grammar.
  std::erase(name, ' ');
  name = base::Lower(std::move(name));
  std::string tag = "latest";
  if (tagged) {
    size_t colon = name.find(':');
    tag = tagOf(std::string_view(name).substr(colon + 1));
    name.resize(colon);
  }
  std::string repository;
  size_t start = 0;
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    if (slash == std::string::npos) slash = name.size();
    std::string component = nameComponent(std::string_view(name).substr(start, slash - start));
    if (!component.empty()) repository += (repository.empty() ? "" : "/") + component;
    start = slash + 1;
  }
  if (repository.empty()) repository = "image";
  return repository + ":" + tag;
}

std::string NewUuidV4() {
  unsigned char b[16];
  size_t got = 0;
  while (got < sizeof b) {
    ssize_t n = getrandom(b + got, sizeof b - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) base::PrintErrorLog({"secure random source unavailable"});
    got += static_cast<size_t>(n);
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += base::Sprintf("%02x", b[i]);
  }
  return out;
}

}  // namespace transform
