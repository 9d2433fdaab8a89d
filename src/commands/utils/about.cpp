#include "commands/utils/about.hpp"

#include "base/console.hpp"
#include "base/peer_text.hpp"

namespace utils {

appliance_api::Headers About(bool* readable) {
  appliance_api::ConfigRead r = appliance_api::ReadConfigJSON();
  if (!r.error.empty()) base::PrintLog({"Not Logged in"});
  if (readable) *readable = r.error.empty();
  return appliance_api::DecodeHeaders(r.content);
}

std::string SessionLine(const appliance_api::Headers& h, int64_t nowMillis) {
  // Wide arithmetic: a stored serverTime far from now must not overflow.
  __int128 hours = h.sessionTimeout / 3600;
  __int128 elapsed = static_cast<__int128>(nowMillis) - h.serverTime;
  int64_t left = static_cast<int64_t>(hours - elapsed / 3600000);
  // Shown in the help: what the appliance called us must not act on the terminal.
  return base::VisibleText("Logged in: " + h.email + "@" + h.server + ", session will expire in: " +
                           std::to_string(left) + " hour/s");
}

}  // namespace utils
