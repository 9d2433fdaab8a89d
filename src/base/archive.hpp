#pragma once
#include <optional>
#include <string>

namespace base {

// destDir joined with an entry name, lexically cleaned; nullopt when the
// result would lie outside destDir.
std::optional<std::string> JoinInside(const std::string& destDir, const std::string& name);

// Extracts a .tar.gz into an existing directory. Regular files and
// directories only; every failure is fatal (status 1).
void ExtractTarGz(const std::string& archivePath, const std::string& destDir);

// Empty when the whole archive (gzip'd tar or zip) reads through without an
// error, every entry's data included; otherwise what is wrong with it.
std::string VerifyArchive(const std::string& archivePath);

// Extracts a .zip into an existing directory; returns the first error text,
// empty on success.
std::string Unzip(const std::string& archivePath, const std::string& destDir);

}  // namespace base
