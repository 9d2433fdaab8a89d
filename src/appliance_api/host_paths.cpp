#include "appliance_api/host_paths.hpp"

#include <cstdlib>

namespace appliance_api {

std::string HostPath(const std::string& absolute) {
  const char* root = std::getenv("KV_HOST_ROOT");
  if (root == nullptr || *root == '\0') return absolute;
  std::string prefix = root;
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  return prefix + absolute;
}

}  // namespace appliance_api
