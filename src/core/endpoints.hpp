#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace core {

// Operation key -> REST path relative to the session's server. Keys ending
// in _QUERY are query strings appended to the VAULT path.
using KVAPi = std::map<std::string, std::string>;

const KVAPi& Endpoints();

// The path for a key; throws std::out_of_range for an unknown key.
const std::string& Endpoint(const std::string& key);

// Replaces every "{name}" with its value, as plain text (no escaping).
std::string FillPlaceholders(std::string path,
                             const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace core
