#pragma once
// The smoke test's records, each with its members, their strict decoders and the bodies it sends.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/discover/records.hpp"
#include "base/json_record.hpp"

namespace smoketest {

struct vaultEntry {
  std::string id;  // "_id"
  std::string name;
};

template <class V>
void Fields(V& v, vaultEntry& e) {
  v("_id", e.id);
  v("name", e.name);
}
struct vaultListResp {
  std::vector<vaultEntry> vaults;
};

template <class V>
void Fields(V& v, vaultListResp& r) {
  v("vaults", r.vaults);
}

struct waveEntry {
  std::string name;
};

template <class V>
void Fields(V& v, waveEntry& e) {
  v("name", e.name);
}
struct wavesResp {
  bool status = false;
  std::vector<waveEntry> data;
};

template <class V>
void Fields(V& v, wavesResp& r) {
  v("status", r.status);
  v("data", r.data);
}

struct hostEntry {
  std::string id;  // "_id"
  std::string alias;
  std::string host;
};

template <class V>
void Fields(V& v, hostEntry& e) {
  v("_id", e.id);
  v("alias", e.alias);
  v("host", e.host);
}
struct hostsResp {
  bool status = false;
  std::vector<hostEntry> data;
};

template <class V>
void Fields(V& v, hostsResp& r) {
  v("status", r.status);
  v("data", r.data);
}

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
