/*
 * Substitutes placeholder values in a path, one name after another, resuming the search behind
 * each inserted value so that a value containing its own placeholder cannot loop.
 */
#include "appliance_api/endpoints.hpp"

namespace appliance_api {

std::string FillPlaceholders(std::string path,
                             const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [name, value] : values) {
    const std::string braced = "{" + name + "}";
    for (size_t at = path.find(braced); at != std::string::npos;
         at = path.find(braced, at + value.size())) {
      path.replace(at, braced.size(), value);
    }
  }
  return path;
}

}  // namespace appliance_api
