#include "commands/discover/errorlogs/remote_commands.hpp"

namespace discover::errorlogs {

std::string shellQuotedPath(const std::string& path) {
  std::string out = path.starts_with("-") ? "./" : "";
  for (char c : path) {
    if (c == '"' || c == '$' || c == '`' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string buildLinuxCommand(const std::vector<std::string>& paths, int64_t tail) {
  std::string out;
  for (const auto& raw : paths) {
    std::string p = shellQuotedPath(raw);
    if (!out.empty()) out += "; ";
    out += "if [ -r \"" + p + "\" ]; then echo \"===KVFILE:" + p + "===\"; tail -n " + std::to_string(tail) +
           " \"" + p + "\"; else echo \"===KVMISSING:" + p + "===\"; fi";
  }
  return out;
}

std::string autoLogsCommand(const std::string& logDir, int64_t tail) {
  return "find \"" + shellQuotedPath(logDir) +
         "\" -maxdepth 3 -type f \\( -name '*.log' -o -name '*.error' \\) 2>/dev/null | while IFS= read -r f; "
         "do echo \"===KVFILE:$f===\"; tail -n " +
         std::to_string(tail) + " \"$f\"; done";
}

std::string listLogsCommand(const std::string& logDir) {
  return "for d in \"" + shellQuotedPath(logDir) +
         "\" /opt/.kv-tools; do [ -d \"$d\" ] && find \"$d\" -maxdepth 3 -type f \\( -name '*.log' -o -name "
         "'*.error' -o -name '*.txt' \\) -printf '%10s bytes  %TY-%Tm-%Td %TH:%TM  %p\\n' 2>/dev/null; done | "
         "sort -u -k5";
}

std::string collectionCommand(const collectOpts& opts) {
  if (opts.autoLogs) return autoLogsCommand(opts.logDir, opts.tail);
  return buildLinuxCommand(opts.logFiles, opts.tail);
}

}  // namespace discover::errorlogs
