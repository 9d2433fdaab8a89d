#pragma once
#include <cstdint>
#include <string>

#include "appliance_api/session.hpp"

namespace utils {

// The session as the program entry sees it; logs "Not Logged in" when the
// file cannot be read. `readable` tells whether it could.
appliance_api::Headers About(bool* readable = nullptr);

// "Logged in: <email>@<server>, session will expire in: N hour/s".
std::string SessionLine(const appliance_api::Headers& h, int64_t nowMillis);

}  // namespace utils
