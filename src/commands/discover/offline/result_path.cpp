#include "commands/discover/offline/result_path.hpp"

#include <re2/re2.h>

#include "commands/discover/offline/winrm_exec.hpp"
#include "base/strings.hpp"

namespace discover::offline {

std::string parseWindowsResultPath(const std::string& output, const std::string& workFolder) {
  static const RE2 kAbsolute(R"(([A-Za-z]:\\[^\r\n"'|]*DiscoveryData\\[^\r\n"'|]+))");
  static const RE2 kRelative(R"((DiscoveryData\\[^\r\n"'|]+))");
  std::string match;
  if (RE2::PartialMatch(output, kAbsolute, &match)) return base::TrimSpace(match);
  if (RE2::PartialMatch(output, kRelative, &match)) return workFolder + "\\" + base::TrimSpace(match);
  return "";
}

}  // namespace discover::offline
