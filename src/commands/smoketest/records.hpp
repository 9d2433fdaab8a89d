#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/discover/add_node.hpp"

namespace smoketest {

struct vaultEntry {
  std::string id;  // "_id"
  std::string name;
};
struct vaultListResp {
  std::vector<vaultEntry> vaults;
};

struct waveEntry {
  std::string name;
};
struct wavesResp {
  bool status = false;
  std::vector<waveEntry> data;
};

struct hostEntry {
  std::string id;  // "_id"
  std::string alias;
  std::string host;
};
struct hostsResp {
  bool status = false;
  std::vector<hostEntry> data;
};

// The sample host is an ordinary node of an add request.
using nodeItem = discover::NodeEntry;

// Answers decode like records: unknown members are ignored, but a body that
// is not JSON, or a known member of the wrong type, does not decode.
std::optional<vaultListResp> decodeVaultList(const std::string& body);
std::optional<wavesResp> decodeWaves(const std::string& body);
std::optional<hostsResp> decodeHosts(const std::string& body);

// Request bodies, members in declaration order.
std::string encodeVaultCreate(const std::string& name, const std::string& username,
                              const std::string& password);

}  // namespace smoketest
