#pragma once
#include <string>
#include <vector>

#include "cli/command.hpp"

namespace discover::offline {

extern const cli::CommandSpec kLocal;

// The folder for result archives: the given one, else the working
// directory, else ~/.korvel/uploads. Not created here.
std::string resolveOutDir(const std::string& outDir);

// Creates the result folder and its parents (mode 0755) when missing.
// Returns an error text, empty once the folder is there.
std::string makeResultFolder(const std::string& path);

// Deletes earlier result-*.zip and result-*.tar.gz files in the folder.
void cleanOldResults(const std::string& folder);

}  // namespace discover::offline
