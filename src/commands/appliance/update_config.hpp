#pragma once
#include <string>
#include <vector>

#include "cli/command.hpp"

namespace appliance {

extern const cli::CommandSpec kUpdateConfig;

// bcrypt hash with cost 12 in its usual text form; empty and `error` set on failure.
std::string bcryptHash(const std::string& password, std::string& error);

// The script that sets the default (first admin) user; values as JSON strings.
std::string updateUserScript(const std::string& email, const std::string& name, const std::string& hash);

}  // namespace appliance
