#pragma once
#include <string>

namespace discover::offline {

// Why a result name chosen by a host may not be written locally: it must
// be a plain file name "result-<something><suffix>" with no slash or
// backslash and no control character. Empty when the name is acceptable.
std::string resultNameProblem(const std::string& name, const std::string& suffix);

// The error for a refused name, naming it (quoted, so it shows safely).
std::string refusedResultName(const std::string& name, const std::string& node, const std::string& problem);

}  // namespace discover::offline
