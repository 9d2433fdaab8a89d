#include "commands/discover/offline/winrm_transfer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "commands/discover/offline/winrm_exec.hpp"
#include "base/base64.hpp"
#include "base/console.hpp"
#include "base/files.hpp"
#include "base/format.hpp"
#include "net/winrm/encoding.hpp"
#include "base/strings.hpp"

namespace discover::offline {

using net::winrm::PsLiteral;

namespace {

// The whole text as a decimal integer; false when it is not one.
bool parseDecimal(const std::string& text, long long& value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: from_chars stops quietly at the first character that is not a digit, so
  // "12a" yields 12 with end short of the text, and a number too large for long long sets ec.
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string ensureToolOnHost(const std::string& host, const std::string& user, const std::string& password,
                             const std::string& localZip, const std::string& workFolder,
                             const std::string& toolPath) {
  if (localZip.empty()) return "no local winkvtoolpy.zip available to copy";
  const std::string zip = workFolder + "\\winkvtoolpy.zip";
  std::string err = winrmStreamUpload(host, user, password, localZip, zip);
  if (!err.empty()) return "copy winkvtoolpy.zip failed: " + err;
  auto r = winrmPS(host, user, password,
                   "Expand-Archive -Path " + PsLiteral(zip) + " -DestinationPath " + PsLiteral(workFolder) +
                       " -Force;Remove-Item -LiteralPath " + PsLiteral(zip) + " -Force;if (Test-Path -LiteralPath " +
                       PsLiteral(toolPath) + ") { 'OK' } else { 'FAIL' }");
  if (r.exitCode == 0 && r.out.find("OK") != std::string::npos) return "";
  return "unzip on host failed: " + base::TrimSpace(r.out) + " " + base::TrimSpace(r.err);
}

std::string winrmStreamUpload(const std::string& host, const std::string& user, const std::string& password,
                              const std::string& localFile, const std::string& remoteFile) {
  base::FileRead file = base::ReadWholeFile(localFile);
  if (!file.error.empty()) return "cannot read local " + localFile + ": " + file.error;
  const long long size = static_cast<long long>(file.content.size());
  std::string encoded = base::Base64Encode(file.content);
  file.content.clear();
  file.content.shrink_to_fit();

  size_t cut = remoteFile.find_last_of('\\');
  std::string parent = cut == std::string::npos ? "" : remoteFile.substr(0, cut);
  winrmPS(host, user, password, "New-Item -ItemType Directory -Force -Path " + PsLiteral(parent) + " | Out-Null");

  std::string error;
  auto client = newWinrmClient(host, user, password, error);
  if (!client) return error;
  base::PrintLog({base::Sprintf("Streaming %lld bytes to %s over WinRM ...", size, host.c_str())});
  net::winrm::CommandResult r;
  try {
    r = client->RunPS("$in=[Console]::In.ReadToEnd(); [IO.File]::WriteAllBytes(" + PsLiteral(remoteFile) +
                          ", [Convert]::FromBase64String($in)); (Get-Item -LiteralPath " + PsLiteral(remoteFile) +
                          ").Length",
                      encoded);
  } catch (const std::exception& e) {
    return e.what();
  }
  if (r.exitCode != 0) return "remote write failed: " + base::TrimSpace(r.err);
  long long hostSize = 0;
  if (!parseDecimal(base::TrimSpace(r.out), hostSize)) hostSize = 0;
  if (hostSize != size) {
    return base::Sprintf("size mismatch after upload: host has %lld bytes, expected %lld", hostSize, size);
  }
  base::PrintDebugLog({base::Sprintf("Upload verified: %lld bytes on host", hostSize)});
  return "";
}

std::string winrmDownloadFile(const std::string& host, const std::string& user, const std::string& password,
                              const std::string& remoteFile, const std::string& localFile) {
  auto probe = winrmPS(host, user, password,
                       "$fs=[IO.File]::OpenRead(" + PsLiteral(remoteFile) + "); $fs.Length; $fs.Close()");
  const std::string sizeText = base::TrimSpace(probe.out);
  long long size = 0;
  if (!parseDecimal(sizeText, size) || size <= 0) {
    return "remote file " + remoteFile + " is missing or empty (size=" + base::Quote(sizeText) + ")";
  }
  // Complete or absent: the final name appears only once every piece arrived.
  base::AtomicFile file(localFile, 0666, true);
  if (!file.Error().empty()) return file.Error();

  const long long piece = static_cast<long long>(kDownloadPiece);
  for (long long offset = 0; offset < size; offset += piece) {
    long long count = std::min(piece, size - offset);
    auto r = winrmPS(host, user, password,
                     base::Sprintf("$b=[byte[]]::new(%lld); $fs=[IO.File]::OpenRead(%s); "
                                   "[void]$fs.Seek(%lld,'Begin'); $r=$fs.Read($b,0,%lld); $fs.Close(); "
                                   "[Convert]::ToBase64String($b,0,$r)",
                                   count, PsLiteral(remoteFile).c_str(), offset, count));
    if (r.exitCode != 0) {
      return base::Sprintf("winrm read failed at offset %lld: %s", offset, base::TrimSpace(r.err).c_str());
    }
    std::string bytes;
    std::string bad = base::Base64DecodeStrict(base::TrimSpace(r.out), bytes);
    if (!bad.empty()) return base::Sprintf("base64 decode failed at offset %lld: %s", offset, bad.c_str());
    if (static_cast<long long>(bytes.size()) != count) {
      return base::Sprintf("short read at offset %lld: %zu of %lld bytes", offset, bytes.size(), count);
    }
    if (!file.Write(bytes)) return file.Error();
  }
  return file.Commit();
}

}  // namespace discover::offline
