#include "winrm-sim/scripts.hpp"

#include <re2/re2.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/base64.hpp"
#include "base/archive.hpp"
#include "net/winrm/encoding.hpp"
#include "base/strings.hpp"

namespace winrmsim {
namespace {

namespace fs = std::filesystem;

// A single-quoted PowerShell literal: it opens and closes with any of the
// five single quotes, and any two of them in a row stand for the first.
const std::string kPsQuote = R"(['\x{2018}-\x{201B}])";
// Has exactly one capture group, the text between the outer quotes, because the inner group does
// not capture. The argument lists of the FullMatch calls rely on that. Doubled quotes are still in
// the capture: 'it''s' yields it''s, so each captured path must go through UnquotePS.
const std::string kQ = kPsQuote + R"(((?:[^'\x{2018}-\x{201B}]|)" + kPsQuote + kPsQuote + ")*)" + kPsQuote;

// The last part of the profile path: C:\Users\op gives op. Without a backslash, npos + 1 wraps to
// 0 and the whole string is returned.
std::string profileName(const Host& host) {
  const std::string& p = host.options().profile;
  return p.substr(p.find_last_of('\\') + 1);
}

ScriptRun fail(const std::string& err) { return {1, "", err + "\r\n"}; }

// An empty path is what LocalPath returns for a path it cannot map, so it counts as absent. The
// error_code overload keeps file system errors from throwing.
bool isDir(const std::string& local) {
  std::error_code ec;
  return !local.empty() && fs::is_directory(local, ec);
}

bool exists(const std::string& local) {
  std::error_code ec;
  return !local.empty() && fs::exists(local, ec);
}

// Bytes of the stand-in result archive: a fixed pattern, so a copy can be
// checked against it.
void writePattern(const std::string& path, size_t size) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  std::string block(1 << 16, '\0');
  for (size_t off = 0; off < size; off += block.size()) {
    size_t n = std::min(block.size(), size - off);
    // The byte at position p is (p * 7 + 13) % 251: 13 at 0, 20 at 1, 0 at 34. The sequence
    // repeats every 251 bytes, which does not divide the 65536-byte block, so off must be counted
    // in to carry it across blocks.
    for (size_t k = 0; k < n; ++k) block[k] = static_cast<char>(((off + k) * 7 + 13) % 251);
    f.write(block.data(), static_cast<std::streamsize>(n));
  }
}

std::string notFound(const std::string& method, const std::string& path) {
  return "Exception calling \"" + method + "\" with \"1\" argument(s): \"Could not find file '" + path + "'.\"";
}

// Checks the work folder first, then that the tool file exists; its content does not matter. The
// two verbs depend on each other through the log folder in the profile: "discover offline" creates
// it and prepareResult looks for it.
ScriptRun runTool(const std::string& work, const std::string& tool, const std::string& verb, Host& host) {
  std::string localWork = host.LocalPath(work);
  if (!isDir(localWork)) {
    return fail("Set-Location : Cannot find path '" + work + "' because it does not exist.");
  }
  if (!exists(host.LocalPath(tool))) {
    // 2>&1 | Out-String: the error text comes out on standard output.
    return {1,
            "& : The term '" + tool +
                "' is not recognized as the name of a cmdlet, function, script file, or operable program.\r\n",
            ""};
  }
  const std::string profile = host.options().profile;
  const std::string logDir = host.LocalPath(profile + "\\.kv-dis-offline");
  if (verb == "discover offline") {
    std::error_code ec;
    fs::create_directories(logDir, ec);
    std::ofstream(logDir + "/discovery.log") << "INFO discovery started\nINFO discovery finished\n";
    return {0, "Offline discovery started\r\nOffline discovery finished\r\n", ""};
  }
  // Exit code 0 although nothing was prepared, so the caller can tell only from the text and the
  // absence of a path.
  if (!isDir(logDir)) return {0, "No discovery data found; run 'discover offline' first\r\n", ""};
  const ToolBehaviour& t = host.options().tool;
  std::error_code ec;
  fs::create_directories(localWork + "/DiscoveryData", ec);
  writePattern(localWork + "/DiscoveryData/" + t.resultName, t.resultSize);
  std::string out = "Preparing result archive ...\r\n";
  if (t.printPath) {
    std::string shown = t.relativePath ? "DiscoveryData\\" + t.resultName : work + "\\DiscoveryData\\" + t.resultName;
    out += "Result archive: " + shown + "\r\n";
  }
  return {0, out, ""};
}

}  // namespace

// Returns the length in bytes of the single quote starting at i: 1 for the ASCII one, 3 for U+2018
// to U+201B, which are E2 80 98 to E2 80 9B in UTF-8, and 0 for anything else or past the end.
size_t PsSingleQuoteAt(const std::string& text, size_t i) {
  if (i >= text.size()) return 0;
  if (text[i] == '\'') return 1;
  if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2 &&
      static_cast<unsigned char>(text[i + 1]) == 0x80) {
    unsigned char c = static_cast<unsigned char>(text[i + 2]);
    if (c >= 0x98 && c <= 0x9B) return 3;
  }
  return 0;
}

std::string UnquotePS(const std::string& inner) {
  std::string out;
  for (size_t i = 0; i < inner.size();) {
    size_t q = PsSingleQuoteAt(inner, i);
    if (q == 0) {
      out += inner[i++];
      continue;
    }
    // Keeps the first quote of a pair as typed, so it''s becomes it's and a mixed pair leaves its
    // first form. A quote without a partner is kept, because the second call then returns 0.
    out.append(inner, i, q);
    i += q;
    i += PsSingleQuoteAt(inner, i);  // the second of a pair
  }
  return out;
}

std::string DecodeEncodedCommand(const std::string& commandLine) {
  std::istringstream in(commandLine);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  if (words.empty()) return "";
  std::string program = base::Lower(words[0]);
  if (program != "powershell" && program != "powershell.exe") return "";
  for (size_t i = 1; i + 1 < words.size(); ++i) {
    std::string flag = base::Lower(words[i]);
    if (flag == "-encodedcommand" || flag == "-enc" || flag == "-e" || flag == "-ec") {
      std::string script = net::winrm::Utf16LEToUtf8(base::Base64Decode(words[i + 1]));
      const std::string prefix = "$ProgressPreference = 'SilentlyContinue';";
      if (script.starts_with(prefix)) script.erase(0, prefix.size());
      return script;
    }
  }
  return "";
}

// A plain text search, so a mention inside a string literal counts too.
bool ReadsInput(const std::string& script) {
  return script.find("[Console]::In") != std::string::npos || script.find("$input") != std::string::npos;
}

ScriptRun RunPlainCommand(const std::string& commandLine, Host& host) {
  std::string line = base::Trim(commandLine);
  std::string word = base::Lower(line.substr(0, line.find(' ')));
  if (word == "echo") {
    std::string text = line.size() > 5 ? line.substr(5) : "";
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      size_t end = text[i] == '%' ? text.find('%', i + 1) : std::string::npos;
      if (end == std::string::npos) {
        out += text[i];
        continue;
      }
      std::string name = base::Lower(text.substr(i + 1, end - i - 1));
      if (name == "userprofile") out += host.options().profile;
      else if (name == "username") out += profileName(host);
      else if (name == "computername") out += "WINHOST";
      else out += text.substr(i, end - i + 1);  // cmd leaves unknown variables as typed
      i = end;
    }
    return {0, out + "\r\n", ""};
  }
  if (word == "hostname") return {0, "WINHOST\r\n", ""};
  std::string err = "'";
  err.append(line, 0, line.find(' '));
  err += "' is not recognized as an internal or external command,\r\noperable program or batch file.\r\n";
  return {1, "", err};
}

std::optional<ScriptRun> RunKnownScript(const std::string& script, const std::string& input, Host& host) {
  static const RE2 kWorkFolder("if \\(Test-Path -LiteralPath " + kQ +
                               "\\) \\{ 'EXISTS' \\} else \\{ New-Item -ItemType Directory -Force -Path " + kQ +
                               " \\| Out-Null; 'CREATED' \\}");
  static const RE2 kTestPath("if \\(Test-Path -LiteralPath " + kQ + "\\) \\{ 'YES' \\} else \\{ 'NO' \\}");
  static const RE2 kMkdir("New-Item -ItemType Directory -Force -Path " + kQ + " \\| Out-Null");
  static const RE2 kWrite("\\$in=\\[Console\\]::In\\.ReadToEnd\\(\\); \\[IO\\.File\\]::WriteAllBytes\\(" + kQ +
                          ", \\[Convert\\]::FromBase64String\\(\\$in\\)\\); \\(Get-Item -LiteralPath " + kQ +
                          "\\)\\.Length");
  static const RE2 kExpand("Expand-Archive -Path " + kQ + " -DestinationPath " + kQ +
                           " -Force;Remove-Item -LiteralPath " + kQ + " -Force;if \\(Test-Path -LiteralPath " + kQ +
                           "\\) \\{ 'OK' \\} else \\{ 'FAIL' \\}");
  static const RE2 kTool("Set-Location -LiteralPath " + kQ + "; & " + kQ +
                         " (discover offline|prepareResult) 2>&1 \\| Out-String");
  static const RE2 kLength("\\$fs=\\[IO\\.File\\]::OpenRead\\(" + kQ + "\\); \\$fs\\.Length; \\$fs\\.Close\\(\\)");
  static const RE2 kSlice("\\$b=\\[byte\\[\\]\\]::new\\((\\d+)\\); \\$fs=\\[IO\\.File\\]::OpenRead\\(" + kQ +
                          "\\); \\[void\\]\\$fs\\.Seek\\((\\d+),'Begin'\\); \\$r=\\$fs\\.Read\\(\\$b,0,(\\d+)\\); "
                          "\\$fs\\.Close\\(\\); \\[Convert\\]::ToBase64String\\(\\$b,0,\\$r\\)");

  std::string a, b, c, d, verb;
  if (RE2::FullMatch(script, kWorkFolder, &a, &b)) {
    std::string path = host.LocalPath(UnquotePS(a));
    if (exists(path)) return ScriptRun{0, "EXISTS\r\n", ""};
    std::error_code ec;
    std::string target = host.LocalPath(UnquotePS(b));
    if (target.empty() || (fs::create_directories(target, ec), ec)) {
      return ScriptRun{1, "CREATED\r\n", "New-Item : Could not create '" + UnquotePS(b) + "'.\r\n"};
    }
    return ScriptRun{0, "CREATED\r\n", ""};
  }
  if (RE2::FullMatch(script, kTestPath, &a)) {
    return ScriptRun{0, exists(host.LocalPath(UnquotePS(a))) ? "YES\r\n" : "NO\r\n", ""};
  }
  if (RE2::FullMatch(script, kMkdir, &a)) {
    std::error_code ec;
    std::string target = host.LocalPath(UnquotePS(a));
    if (target.empty() || (fs::create_directories(target, ec), ec)) {
      return fail("New-Item : Could not create '" + UnquotePS(a) + "'.");
    }
    return ScriptRun{0, "", ""};
  }
  if (RE2::FullMatch(script, kWrite, &a, &b)) {
    std::string compact;
    for (char ch : input) {
      if (!std::isspace(static_cast<unsigned char>(ch))) compact += ch;
    }
    std::string bytes;
    if (!base::Base64DecodeStrict(compact, bytes).empty()) {
      return fail("Exception calling \"FromBase64String\" with \"1\" argument(s): \"The input is not a valid "
                  "Base-64 string as it contains a non-base 64 character, more than two padding characters, or "
                  "an illegal character among the padding characters.\"");
    }
    std::string target = host.LocalPath(UnquotePS(a));
    if (!isDir(fs::path(target).parent_path().string())) {
      return fail("Exception calling \"WriteAllBytes\" with \"2\" argument(s): \"Could not find a part of the "
                  "path '" + UnquotePS(a) + "'.\"");
    }
    std::ofstream(target, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::error_code ec;
    auto size = fs::file_size(host.LocalPath(UnquotePS(b)), ec);
    if (ec) return fail("Get-Item : Cannot find path '" + UnquotePS(b) + "' because it does not exist.");
    return ScriptRun{0, std::to_string(size) + "\r\n", ""};
  }
  if (RE2::FullMatch(script, kExpand, &a, &b, &c, &d)) {
    ScriptRun run;
    std::string zip = host.LocalPath(UnquotePS(a));
    std::string dest = host.LocalPath(UnquotePS(b));
    std::string err = !exists(zip) ? "Expand-Archive : The path '" + UnquotePS(a) + "' either does not exist or is "
                                     "not a valid file system path."
                                   : base::Unzip(zip, dest);
    if (!err.empty()) {
      run.exitCode = 1;
      run.err += "Expand-Archive : " + err + "\r\n";
    }
    std::error_code ec;
    std::string removed = host.LocalPath(UnquotePS(c));
    if (!exists(removed) || !fs::remove(removed, ec)) {
      run.exitCode = 1;
      run.err += "Remove-Item : Cannot find path '" + UnquotePS(c) + "' because it does not exist.\r\n";
    }
    run.out = exists(host.LocalPath(UnquotePS(d))) ? "OK\r\n" : "FAIL\r\n";
    return run;
  }
  if (RE2::FullMatch(script, kTool, &a, &b, &verb)) {
    return runTool(UnquotePS(a), UnquotePS(b), verb, host);
  }
  if (RE2::FullMatch(script, kLength, &a)) {
    std::string path = host.LocalPath(UnquotePS(a));
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return fail(notFound("OpenRead", UnquotePS(a)));
    return ScriptRun{0, std::to_string(fs::file_size(path, ec)) + "\r\n", ""};
  }
  std::string n1, off, n2;
  if (RE2::FullMatch(script, kSlice, &n1, &a, &off, &n2)) {
    std::string path = host.LocalPath(UnquotePS(a));
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return fail(notFound("OpenRead", UnquotePS(a)));
    size_t count = std::stoull(n2), offset = std::stoull(off);
    if (count > std::stoull(n1)) {
      return fail("Exception calling \"Read\" with \"3\" argument(s): \"Offset and length were out of bounds.\"");
    }
    std::ifstream f(path, std::ios::binary);
    f.seekg(static_cast<std::streamoff>(offset));
    std::string buf(count, '\0');
    f.read(buf.data(), static_cast<std::streamsize>(count));
    buf.resize(static_cast<size_t>(std::max<std::streamsize>(0, f.gcount())));
    return ScriptRun{0, base::Base64Encode(buf) + "\r\n", ""};
  }
  return std::nullopt;
}

}  // namespace winrmsim
