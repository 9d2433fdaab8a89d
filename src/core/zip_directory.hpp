#pragma once
// The central directory of a zip file, checked against the file: present,
// consistent with its end record, and every entry's local header where it
// says. A zip cut short, even where its entries still read one by one, fails.
#include <cstdint>
#include <string>

namespace core {

struct ZipDirectory {
  uint64_t entries = 0;
  std::string error;  // empty when the directory is whole and consistent
};

ZipDirectory ReadZipDirectory(const std::string& path);

}  // namespace core
