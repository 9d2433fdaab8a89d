#pragma once
#include <string>
#include <vector>

namespace core {

// The text table of listing commands: ASCII rules, centred upper-case
// headers ("_" shown as a blank), numbers right-aligned, cells wider than
// 30 characters wrapped at blanks.
std::string RenderTable(const std::vector<std::string>& header,
                        const std::vector<std::vector<std::string>>& rows);

// Whether a cell reads as a number: -1,234.5 or 12% and the like.
bool LooksNumeric(const std::string& cell);

// Width of UTF-8 text in terminal columns: East Asian wide characters take
// two, combining marks none.
size_t DisplayWidth(const std::string& text);

}  // namespace core
