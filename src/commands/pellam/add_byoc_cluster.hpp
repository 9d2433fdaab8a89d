#pragma once
#include <string>

#include "cli/command.hpp"

namespace pellam {

extern const cli::CommandSpec kAddBYOCCluster;

// Why `text` is not standard Base64 with padding ("" when it is): the
// position of the first bad byte, as "illegal base64 data at input byte N".
// Line breaks are skipped.
std::string base64Error(const std::string& text);

}  // namespace pellam
