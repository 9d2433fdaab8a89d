#include "commands/discover/offline/windows_discovery.hpp"

namespace discover::offline {

std::string offlineDiscoverWindowsSystem(const std::string&, const std::string&, const std::string&,
                                         const std::string&, const std::string&, std::string& error) {
  error = "Windows offline discovery is not available in this build";
  return "";
}

}  // namespace discover::offline
