// .zip extraction into a scratch directory: errors are returned, never a
// crash, and nothing lands outside the destination.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/archive.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchDir scratch;
  const std::string box = scratch.path + "/box", dest = box + "/a/b/dest", archive = scratch.path + "/in.zip";
  std::filesystem::create_directories(dest);
  fuzz::WriteInput(archive, std::string_view(reinterpret_cast<const char*>(data), size), false);
  base::Unzip(archive, dest);
  fuzz::CheckContained(box, dest);
  fuzz::ScratchDir::Clear(box, false);
  return 0;
}
