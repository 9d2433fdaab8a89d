#pragma once
#include "cli/command.hpp"

namespace commands {

// Marks the flags whose values are files, folders, names kept by the
// appliance, or one of a fixed list (completion and the manual read them).
void AnnotateValues(cli::Command& root);

}  // namespace commands
