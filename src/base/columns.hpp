#pragma once
#include <string>
#include <vector>

namespace base {

// Left-aligned columns: every column but the last is padded to its widest
// cell plus `gap` blanks; each row ends with a newline. Control characters
// in cells are shown visibly.
std::string AlignColumns(const std::vector<std::vector<std::string>>& rows, size_t gap);

}  // namespace base
