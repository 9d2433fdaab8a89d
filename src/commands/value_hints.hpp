#pragma once
#include "cli/command.hpp"

namespace commands {

// Gives each flag that did not say what its value is (Flag::Hint,
// Flag::Choices) the default of its name: files, folders, names kept by the
// appliance, or a fixed list (completion and the manual read them).
void AnnotateValues(cli::Command& root);

}  // namespace commands
