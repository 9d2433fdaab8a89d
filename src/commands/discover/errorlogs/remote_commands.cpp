#include "commands/discover/errorlogs/remote_commands.hpp"

#include "commands/discover/errorlogs/marked_output.hpp"

namespace discover::errorlogs {

std::string shellQuotedPath(const std::string& path) {
  std::string out = path.starts_with("-") ? "./" : "";
  for (char c : path) {
    if (c == '"' || c == '$' || c == '`' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string buildLinuxCommand(const std::vector<std::string>& paths, int64_t tail, const std::string& token) {
  const std::string file = markerStart("KVFILE", token), missing = markerStart("KVMISSING", token);
  std::string out;
  for (const auto& raw : paths) {
    std::string p = shellQuotedPath(raw);
    if (!out.empty()) out += "; ";
    out += "if [ -r \"" + p + "\" ]; then echo \"" + file + p + "===\"; tail -n " + std::to_string(tail) +
           " \"" + p + "\"; else echo \"" + missing + p + "===\"; fi";
  }
  return out;
}

std::string autoLogsCommand(const std::string& logDir, int64_t tail, const std::string& token) {
  // Names go to the inner shell as arguments, never through a line-based
  // read, so a newline in a name cannot split it or start a marker. The
  // inner shell hands the status of its last tail out on descriptor 3: the
  // command ends with it, or 0 when no file was found.
  return "{ find \"" + shellQuotedPath(logDir) +
         "\" -maxdepth 3 -type f \\( -name '*.log' -o -name '*.error' \\) -exec sh -c 'for f do printf \"%s\\n\" \"" +
         markerStart("KVFILE", token) + "$(printf %s \"$f\" | tr \"\\n\" \"?\")===\"; tail -n " + std::to_string(tail) +
         " \"$f\"; s=$?; done; echo $s >&3' sh {} + 2>/dev/null 3>&1 >&4 | tail -n 1 | { read s; exit ${s:-0}; }; } 4>&1";
}

std::string listLogsCommand(const std::string& logDir) {
  return "for d in \"" + shellQuotedPath(logDir) +
         "\" /opt/.kv-tools; do [ -d \"$d\" ] && find \"$d\" -maxdepth 3 -type f \\( -name '*.log' -o -name "
         "'*.error' -o -name '*.txt' \\) -printf '%10s bytes  %TY-%Tm-%Td %TH:%TM  %p\\n' 2>/dev/null; done | "
         "sort -u -k5";
}

std::string collectionCommand(const collectOpts& opts) {
  if (opts.autoLogs) return autoLogsCommand(opts.logDir, opts.tail, opts.markerToken);
  return buildLinuxCommand(opts.logFiles, opts.tail, opts.markerToken);
}

}  // namespace discover::errorlogs
