#include "winrm-sim/errorlog_scripts.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "winrm-sim/scripts.hpp"
#include "base/strings.hpp"

namespace fs = std::filesystem;

namespace winrmsim {
namespace {

// A folder whose time cannot be read keeps 0 and so sorts as the oldest.
struct folder {
  std::string windowsPath;
  fs::path local;
  std::time_t written = 0;
};

// The text of the single-quoted literal that follows `prefix`; nullopt when absent.
std::optional<std::string> quotedAfter(const std::string& script, const std::string& prefix) {
  // `prefix` has to end with the opening quote. PsSingleQuoteAt is used as the length in bytes of
  // a quote at that position, 0 for none. Two quotes in a row stand for one inside the literal:
  // 'it''s' is gathered as it''s and left to UnquotePS. A literal that is not closed gives
  // nullopt.
  size_t at = script.find(prefix);
  if (at == std::string::npos) return std::nullopt;
  size_t i = at + prefix.size();
  std::string inner;
  while (i < script.size()) {
    size_t q = PsSingleQuoteAt(script, i);
    if (q == 0) {
      inner += script[i++];
      continue;
    }
    size_t second = PsSingleQuoteAt(script, i + q);
    if (second == 0) return UnquotePS(inner);  // any single quote ends the literal
    inner.append(script, i, q + second);
    i += q + second;
  }
  return std::nullopt;
}

// The reverse of Host::LocalPath: with root /r, /r/Users/op becomes C:\Users\op.
std::string windowsPathOf(const Host& host, const fs::path& local) {
  std::string rel = fs::relative(local, host.options().rootDir).generic_string();
  std::replace(rel.begin(), rel.end(), '/', '\\');
  return "C:\\" + rel;
}

std::time_t mtime(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mtime : 0;
}

bool isDiscoveryFolder(const fs::directory_entry& e) {
  return e.is_directory() && base::Lower(e.path().filename().string()).starts_with(".kv-dis-");
}

std::vector<folder> findFolders(Host& host, const std::string& base) {
  std::map<std::string, folder> found;  // by lower-cased full path
  auto add = [&](const fs::path& p) {
    folder f{windowsPathOf(host, p), p, mtime(p)};
    found.emplace(base::Lower(f.windowsPath), f);
  };
  std::error_code ec;
  std::string localBase = host.LocalPath(base);
  if (!localBase.empty()) {
    for (const auto& e : fs::directory_iterator(localBase, ec)) {
      if (isDiscoveryFolder(e)) add(e.path());
    }
  }
  std::string users = host.LocalPath("C:\\Users");
  if (!users.empty() && fs::is_directory(users, ec)) {
    for (auto it = fs::recursive_directory_iterator(users, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it.depth() > 2) {
        it.disable_recursion_pending();
        continue;
      }
      if (isDiscoveryFolder(*it)) add(it->path());
      if (it.depth() == 2) it.disable_recursion_pending();
    }
  }
  std::vector<folder> out;
  for (auto& [k, f] : found) out.push_back(f);
  std::stable_sort(out.begin(), out.end(), [](const folder& a, const folder& b) { return a.written > b.written; });
  return out;
}

// Sorted because directory iteration has no defined order and the output should not vary.
std::vector<fs::path> filesBelow(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file()) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Of five lines with tail 2 the first three are erased; tail 0 leaves none and a negative tail
// keeps the whole file. A file that cannot be opened counts as empty. The \r is dropped because
// the caller ends each line with \r\n itself.
std::vector<std::string> lastLines(const fs::path& file, long tail) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  if (!in) return lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  if (tail >= 0 && lines.size() > static_cast<size_t>(tail)) lines.erase(lines.begin(), lines.end() - tail);
  return lines;
}

std::string psDate(std::time_t t) {
  char buf[32];
  std::tm tm{};
  localtime_r(&t, &tm);
  std::strftime(buf, sizeof buf, "%m/%d/%Y %H:%M:%S", &tm);
  return buf;
}

}  // namespace

std::optional<ScriptRun> RunErrorLogScript(const std::string& script, const std::string&, Host& host) {
  if (script.find("-Filter '.kv-dis-*'") == std::string::npos) return std::nullopt;
  auto base = quotedAfter(script, "$base = '");
  if (!base) return std::nullopt;
  std::vector<folder> folders = findFolders(host, *base);
  std::string out;
  auto line = [&](const std::string& s) { out += s + "\r\n"; };

  const std::string tailCall = "Get-Content -LiteralPath $_.FullName -Tail ";
  size_t tailAt = script.find(tailCall);
  if (tailAt != std::string::npos) {
    long tail = std::strtol(script.c_str() + tailAt + tailCall.size(), nullptr, 10);
    // The markers are the script's own, whatever token they carry.
    auto literal = [&](const std::string& start) {
      size_t at = script.find("'" + start);
      return at == std::string::npos ? start : script.substr(at + 1, script.find('\'', at + 1) - at - 1);
    };
    if (folders.empty()) return ScriptRun{0, literal("===KVNOFOLDER") + "\r\n", ""};
    line(literal("===KVFOLDER") + folders[0].windowsPath + "===");
    for (const auto& f : filesBelow(folders[0].local)) {
      std::string ext = base::Lower(f.extension().string());
      if (ext != ".log" && ext != ".txt") continue;
      line(literal("===KVFILE") + windowsPathOf(host, f) + "===");
      for (const auto& l : lastLines(f, tail)) line(l);
    }
    return ScriptRun{0, out, ""};
  }

  line("base: " + *base);
  if (folders.empty()) {
    line("no .kv-dis-* folder found under base or C:\\Users");
    return ScriptRun{0, out, ""};
  }
  for (const auto& f : folders) line("  folder: " + f.windowsPath + "   (" + psDate(f.written) + ")");
  line("newest: " + folders[0].windowsPath);
  line("files under newest folder:");
  for (const auto& f : filesBelow(folders[0].local)) {
    std::error_code ec;
    char size[32];
    std::snprintf(size, sizeof size, "%10llu", static_cast<unsigned long long>(fs::file_size(f, ec)));
    line(std::string("    ") + size + " bytes  " + windowsPathOf(host, f));
  }
  return ScriptRun{0, out, ""};
}

}  // namespace winrmsim
