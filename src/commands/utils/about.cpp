#include "commands/utils/about.hpp"

#include "core/console.hpp"

namespace utils {

core::Headers About(bool* readable) {
  core::ConfigRead r = core::ReadConfigJSON();
  if (!r.error.empty()) core::PrintLog({"Not Logged in"});
  if (readable) *readable = r.error.empty();
  return core::DecodeHeaders(r.content);
}

std::string SessionLine(const core::Headers& h, int64_t nowMillis) {
  int64_t hours = h.sessionTimeout / 3600;
  int64_t elapsed = nowMillis - h.serverTime;
  int64_t left = hours - elapsed / 3600000;
  return "Logged in: " + h.email + "@" + h.server + ", session will expire in: " +
         std::to_string(left) + " hour/s";
}

}  // namespace utils
