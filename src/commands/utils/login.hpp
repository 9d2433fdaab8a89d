/*
 * Declares the login command for the utils group to register.
 */
#pragma once
#include <vector>

#include "cli/command.hpp"

namespace utils {

extern const cli::CommandSpec kLogin;

}  // namespace utils
