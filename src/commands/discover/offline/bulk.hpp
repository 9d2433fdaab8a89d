#pragma once
#include <string>
#include <vector>

#include "cli/command.hpp"

namespace discover::offline {

// One inventory row.
struct offlineHost {
  std::string osType;  // "linux" or "windows"
  std::string host;
  std::string username;
  std::string secret;  // a password, or the path of a file holding the secret
  std::string port;

  // The node handed to the child run: host:port for Linux when a port is
  // given and the host has none of its own.
  std::string node() const;
  // The secret itself: a named file's content, else the text. Returns an
  // error text, empty on success.
  std::string secretRaw(std::string& out) const;
};

// Hosts of an inventory CSV in file order, or an error text.
std::string parseOfflineInventory(const std::string& path, std::vector<offlineHost>& hosts);

// One child run of this program per host, strictly in turn.
cli::Result discoverLocalBulk(cli::Context& ctx, const std::string& inventoryPath);

}  // namespace discover::offline
