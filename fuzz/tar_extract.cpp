// .tar.gz extraction into a scratch directory: refusals end as the fatal
// line (an Exit), never a crash, and nothing lands outside the destination.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/archive.hpp"
#include "base/exit.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchDir scratch;
  if (size == 0) return 0;
  const std::string box = scratch.path + "/box", dest = box + "/a/b/dest", archive = scratch.path + "/in.tar.gz";
  std::filesystem::create_directories(dest);
  // The first byte chooses: the rest is a tar to compress, or the file as is.
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  fuzz::WriteInput(archive, bytes, data[0] % 2 == 0);
  try {
    base::ExtractTarGz(archive, dest);
  } catch (const base::Exit& e) {
    fuzz::Check(e.kind == base::OutcomeKind::Failure,
                "extraction ended as kind " + std::to_string(static_cast<int>(e.kind)));
  }
  fuzz::CheckContained(box, dest);
  fuzz::CheckJoin(dest, std::string(bytes.substr(0, 256)));
  fuzz::ScratchDir::Clear(box, false);
  return 0;
}
