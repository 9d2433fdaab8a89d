#pragma once
// Files to and from a Windows host as Base64 text through the standard
// input and output of remote PowerShell commands. Each returns an error
// text, empty on success.
#include <cstddef>
#include <string>

namespace discover::offline {

inline constexpr size_t kDownloadPiece = 2 * 1024 * 1024;

std::string ensureToolOnHost(const std::string& host, const std::string& user, const std::string& password,
                             const std::string& localZip, const std::string& workFolder,
                             const std::string& toolPath);

std::string winrmStreamUpload(const std::string& host, const std::string& user, const std::string& password,
                              const std::string& localFile, const std::string& remoteFile);

// Reads the remote file in pieces of kDownloadPiece bytes, each appended to
// the local file as it arrives; a failed download leaves the partial file.
std::string winrmDownloadFile(const std::string& host, const std::string& user, const std::string& password,
                              const std::string& remoteFile, const std::string& localFile);

}  // namespace discover::offline
