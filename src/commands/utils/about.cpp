#include "commands/utils/about.hpp"

#include "core/console.hpp"
#include "core/peer_text.hpp"

namespace utils {

core::Headers About(bool* readable) {
  core::ConfigRead r = core::ReadConfigJSON();
  if (!r.error.empty()) core::PrintLog({"Not Logged in"});
  if (readable) *readable = r.error.empty();
  return core::DecodeHeaders(r.content);
}

std::string SessionLine(const core::Headers& h, int64_t nowMillis) {
  // Wide arithmetic: a stored serverTime far from now must not overflow.
  __int128 hours = h.sessionTimeout / 3600;
  __int128 elapsed = static_cast<__int128>(nowMillis) - h.serverTime;
  int64_t left = static_cast<int64_t>(hours - elapsed / 3600000);
  // Shown in the help: what the appliance called us must not act on the terminal.
  return core::VisibleText("Logged in: " + h.email + "@" + h.server + ", session will expire in: " +
                           std::to_string(left) + " hour/s");
}

}  // namespace utils
