#pragma once
#include <string>
#include <vector>

namespace commands {

// The hidden entry the completion scripts call: `kvctl __complete KIND
// [PROJECT]` prints the names the appliance keeps (projects, vaults, nodes,
// profiles), one a line, for the current session. It answers within 2 s or
// prints nothing, never writes to stderr and always exits 0.
inline constexpr const char* kCompleteEntry = "__complete";
int CompleteNames(const std::vector<std::string>& args);

}  // namespace commands
