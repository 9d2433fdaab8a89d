#pragma once
#include <cstdint>
#include <string>

#include "core/session.hpp"

namespace utils {

// The session as the program entry sees it; logs "Not Logged in" when the
// file cannot be read. `readable` tells whether it could.
core::Headers About(bool* readable = nullptr);

// "Logged in: <email>@<server>, session will expire in: N hour/s".
std::string SessionLine(const core::Headers& h, int64_t nowMillis);

}  // namespace utils
