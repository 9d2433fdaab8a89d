#include "commands/discover/offline/result_name.hpp"

#include "base/format.hpp"
#include "base/peer_text.hpp"

namespace discover::offline {

std::string resultNameProblem(const std::string& name, const std::string& suffix) {
  const std::string prefix = "result-";
  if (name.find_first_of("/\\") != std::string::npos) return "it is not a plain file name";
  if (base::HasControlChars(name)) return "it holds control characters";
  if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) {
    return "it is not of the form " + prefix + "..." + suffix;
  }
  return "";
}

std::string refusedResultName(const std::string& name, const std::string& node, const std::string& problem) {
  return "refusing result file name " + base::Quote(name) + " from " + node + ": " + problem +
         "; nothing was written";
}

}  // namespace discover::offline
