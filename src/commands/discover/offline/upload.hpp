#pragma once
#include <string>
#include <vector>

#include "cli/command.hpp"

namespace discover::offline {

// One file to upload and the OS type sent with it.
struct uploadItem {
  std::string path;
  std::string osType;
};

extern const cli::CommandSpec kUpload;

// tools.tar.gz or winkvtoolpy*.zip, in any letter case: never discovery data.
bool isToolArchive(const std::string& name);

// The item for one named file, or an error text.
std::string classifyFile(const std::string& path, const std::string& osType, uploadItem& item);

// The files of a folder to upload, in upload order.
std::vector<uploadItem> folderItems(const std::string& folder, const std::vector<std::string>& names,
                                    const std::string& osType);

// True when the appliance confirmed the upload.
bool uploadOfflineDiscovery(const std::string& project, const std::string& osType, const std::string& path);

void countdownWait(int seconds);

}  // namespace discover::offline
