#pragma once
// The central directory of a zip file, checked against the file: present,
// consistent with its end record, and every entry's local header where it
// says. A zip cut short, even where its entries still read one by one, fails.
#include <cstdint>
#include <string>
#include <vector>

namespace base {

// What the directory says of one entry, for checking its data once read.
struct ZipRecord {
  std::string name;
  uint32_t crc = 0;
  uint64_t size = 0;  // uncompressed
};

struct ZipDirectory {
  uint64_t entries = 0;
  std::string error;  // empty when the directory is whole and consistent
  std::vector<ZipRecord> records;  // in directory order
};

// The zip CRC-32 of `size` bytes, continued from `crc` (0 to start).
uint32_t ZipCrc32(uint32_t crc, const void* data, size_t size);

ZipDirectory ReadZipDirectory(const std::string& path);

}  // namespace base
