#pragma once
// The manual page and the shell completion scripts, written from the
// command tree itself so that neither can drift from the program.
#include <string>

#include "cli/command.hpp"

namespace cli {

// `date` (YYYY-MM-DD) is the release the page describes.
std::string ManPage(const App& app, const std::string& date);
std::string BashCompletion(const App& app);
std::string ZshCompletion(const App& app);
std::string FishCompletion(const App& app);

}  // namespace cli
