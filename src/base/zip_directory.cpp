/*
 * Checks that a zip archive is structurally whole without unpacking it, and computes CRC-32 over
 * data. The check works from the back: it finds the end record, follows it (through the zip64
 * records if needed) to the central directory, then walks that directory and compares each entry
 * with its local header. The first mismatch ends the walk with a count of 0 and a message; success
 * gives the count, an empty message and the records. Entry data is neither read nor compared with
 * its CRC here.
 */
#include "base/zip_directory.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

#include "base/files.hpp"

namespace base {
namespace {

constexpr uint32_t kEndSig = 0x06054b50, kEnd64Sig = 0x06064b50, kLocator64Sig = 0x07064b50;
constexpr uint32_t kCentralSig = 0x02014b50, kLocalSig = 0x04034b50;
constexpr size_t kEndSize = 22, kLocatorSize = 20, kEnd64Size = 56, kCentralSize = 46, kLocalSize = 30;
// A tool archive's directory is a few KiB; this only bounds what a lie costs.
constexpr uint64_t kMaxDirectoryBytes = 64u << 20;

// Little-endian, built from the last byte down: 50 4b gives 0x4b50. n may be at most 8, or the
// high bytes are shifted out.
uint64_t zipLe(const unsigned char* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = n; i-- > 0;) v = v << 8 | p[i];
  return v;
}

struct ZipFile {
  int fd;
  uint64_t size;
  bool read(uint64_t at, size_t n, std::vector<unsigned char>& out) const {
    // Written as a subtraction because at + n could wrap around with offsets taken from the
    // archive. It also runs before the resize, so a false length can't cause a huge allocation.
    if (at > size || n > size - at) return false;
    out.resize(n);
    for (size_t got = 0; got < n;) {
      ssize_t r = pread(fd, out.data() + got, n - got, static_cast<off_t>(at + got));
      // pread may return fewer bytes than asked, hence the loop; 0 means that the file ended
      // earlier than its recorded size.
      if (r <= 0) return false;
      got += static_cast<size_t>(r);
    }
    return true;
  }
};

struct ZipEntry {
  uint64_t compressed, offset;
  std::string name;
};

// Sizes and offset of a directory record, widened by its zip64 field.
bool widenZip64(const unsigned char* extra, size_t extraLen, uint64_t& uncompressed, ZipEntry& e) {
  for (size_t p = 0; p + 4 <= extraLen;) {
    size_t id = zipLe(extra + p, 2), len = zipLe(extra + p + 2, 2);
    if (p + 4 + len > extraLen) return false;
    if (id == 1) {
      size_t q = p + 4;
      // The field holds only the values whose 32-bit slot is all ones, in this fixed order. If
      // only the offset is marked, the first 8 bytes are the offset, so a slot with a real value
      // must not advance q.
      for (uint64_t* field : {&uncompressed, &e.compressed, &e.offset}) {
        if (*field != 0xFFFFFFFF) continue;
        if (q + 8 > p + 4 + len) return false;
        *field = zipLe(extra + q, 8);
        q += 8;
      }
    }
    p += 4 + len;
  }
  // A marker still standing means that no zip64 field supplied the real value.
  return uncompressed != 0xFFFFFFFF && e.compressed != 0xFFFFFFFF && e.offset != 0xFFFFFFFF;
}

ZipDirectory checkZip(const ZipFile& f) {
  auto fail = [](std::string why) { return ZipDirectory{0, "zip: " + why, {}}; };
  // The end record sits last, after a comment of at most 64 KiB.
  std::vector<unsigned char> tail;
  // std::min keeps the subtraction from wrapping for files smaller than the largest possible tail.
  uint64_t tailAt = f.size - std::min<uint64_t>(f.size, kEndSize + 0xFFFF);
  if (f.size < kEndSize || !f.read(tailAt, static_cast<size_t>(f.size - tailAt), tail)) {
    return fail("no end of central directory record (cut short?)");
  }
  uint64_t endAt = UINT64_MAX;
  // Starts at the last position where a whole record fits and moves toward the front.
  for (size_t i = tail.size() - kEndSize + 1; i-- > 0;) {
    // The signature may also turn up inside the comment, so the record's comment length must lead
    // exactly to the end of the file. With a 2-byte comment, i + 22 + 2 has to equal the tail's
    // size.
    if (zipLe(&tail[i], 4) == kEndSig && i + kEndSize + zipLe(&tail[i + 20], 2) == tail.size()) {
      endAt = tailAt + i;
      break;
    }
  }
  if (endAt == UINT64_MAX) return fail("no end of central directory record (cut short?)");
  const unsigned char* end = &tail[endAt - tailAt];
  if (zipLe(end + 4, 2) != 0 || zipLe(end + 6, 2) != 0 || zipLe(end + 8, 2) != zipLe(end + 10, 2)) {
    return fail("archives split over several disks are not read");
  }
  uint64_t count = zipLe(end + 10, 2), dirSize = zipLe(end + 12, 4), dirAt = zipLe(end + 16, 4);
  uint64_t dirEnd = endAt;
  // A value of all ones in any of the three says that the real one is in the zip64 end record,
  // found through a locator directly before this record.
  if (count == 0xFFFF || dirSize == 0xFFFFFFFF || dirAt == 0xFFFFFFFF) {
    std::vector<unsigned char> loc, rec;
    if (endAt < kLocatorSize || !f.read(endAt - kLocatorSize, kLocatorSize, loc) ||
        zipLe(&loc[0], 4) != kLocator64Sig) {
      return fail("zip64 end record locator missing");
    }
    dirEnd = zipLe(&loc[8], 8);
    // The read comes first: it proves that dirEnd lies within the file, so the sum after it can't
    // wrap. The record must also end before the locator starts.
    if (!f.read(dirEnd, kEnd64Size, rec) || zipLe(&rec[0], 4) != kEnd64Sig ||
        dirEnd + kEnd64Size > endAt - kLocatorSize) {
      return fail("zip64 end record missing");
    }
    count = zipLe(&rec[32], 8);
    dirSize = zipLe(&rec[40], 8);
    dirAt = zipLe(&rec[48], 8);
  }
  // The directory must fill the space up to its end record exactly, so an archive with bytes put
  // in front and its offsets left unadjusted is refused. The first test keeps the subtraction from
  // wrapping.
  if (dirAt > dirEnd || dirEnd - dirAt != dirSize)
    return fail("central directory does not end where its end record starts");
  if (dirSize > kMaxDirectoryBytes) return fail("central directory too large");
  std::vector<unsigned char> dir;
  if (!f.read(dirAt, static_cast<size_t>(dirSize), dir)) return fail("central directory cut short");

  size_t p = 0;
  std::vector<unsigned char> local;
  std::vector<ZipRecord> records;
  // A false count can't keep this running: every pass uses up at least 46 bytes of a directory of
  // bounded size.
  for (uint64_t i = 0; i < count; ++i) {
    if (p + kCentralSize > dir.size() || zipLe(&dir[p], 4) != kCentralSig)
      return fail("central directory record " + std::to_string(i) + " damaged");
    const unsigned char* r = &dir[p];
    size_t nameLen = zipLe(r + 28, 2), extraLen = zipLe(r + 30, 2), commentLen = zipLe(r + 32, 2);
    if (p + kCentralSize + nameLen + extraLen + commentLen > dir.size())
      return fail("central directory record " + std::to_string(i) + " cut short");
    ZipEntry e{zipLe(r + 20, 4), zipLe(r + 42, 4),
               std::string(reinterpret_cast<const char*>(r + kCentralSize), nameLen)};
    uint64_t uncompressed = zipLe(r + 24, 4);
    if (!widenZip64(r + kCentralSize + nameLen, extraLen, uncompressed, e))
      return fail("entry " + e.name + ": sizes missing");
    // Its local header, name and data all before the directory.
    if (!f.read(e.offset, kLocalSize, local) || zipLe(&local[0], 4) != kLocalSig)
      return fail("entry " + e.name + ": no local header");
    // Uses the local header's own name and extra lengths, because its extra field may differ in
    // size from the one in the directory.
    uint64_t dataAt = e.offset + kLocalSize + zipLe(&local[26], 2) + zipLe(&local[28], 2);
    // Measured against dirAt, not the file's size; comparing with what remains avoids a sum that
    // could wrap.
    if (dataAt > dirAt || e.compressed > dirAt - dataAt)
      return fail("entry " + e.name + ": data runs past the central directory");
    std::vector<unsigned char> localName;
    if (!f.read(e.offset + kLocalSize, static_cast<size_t>(zipLe(&local[26], 2)), localName) ||
        std::string(localName.begin(), localName.end()) != e.name) {
      return fail("entry " + e.name + ": local header names another file");
    }
    records.push_back({e.name, static_cast<uint32_t>(zipLe(r + 16, 4)), uncompressed});
    p += kCentralSize + nameLen + extraLen + commentLen;
  }
  // Together with the checks in the loop, this makes the count and the directory's size agree
  // exactly.
  if (p != dir.size()) return fail("central directory holds more than its end record counts");
  return {count, "", std::move(records)};
}

}  // namespace

// Can be fed in pieces: start with 0 and pass each result to the next call. The inversion at the
// end is undone by the one at the start of the next call, so the pieces give the same value as one
// pass.
uint32_t ZipCrc32(uint32_t crc, const void* data, size_t size) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // Eight single-bit steps of the bit-reversed polynomial, worked out once per byte value so
      // that the main loop needs one lookup per byte.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  const auto* p = static_cast<const unsigned char*>(data);
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

ZipDirectory ReadZipDirectory(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {0, OsError("open", path), {}};
  struct stat st {};
  // ZipFile only borrows fd, so the close below covers both the failed fstat and the finished
  // check.
  ZipDirectory out = fstat(fd, &st) != 0 ? ZipDirectory{0, OsError("stat", path), {}}
                                         : checkZip(ZipFile{fd, static_cast<uint64_t>(st.st_size)});
  close(fd);
  return out;
}

}  // namespace base
