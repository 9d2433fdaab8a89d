#include "commands/discover/errorlogs/linux_collect.hpp"

namespace discover::errorlogs {

sshOutcome sshCollect(const credential&, const std::string&, const std::string&, const target&) {
  return {"", kStatusError, "SSH layer pending"};
}

}  // namespace discover::errorlogs
