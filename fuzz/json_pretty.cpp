// The re-indenter against arbitrary bytes: it never crashes, its output
// re-indents to itself, and it accepts every text the JSON library accepts
// that nests no deeper than our limit, with the same value.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/json_depth.hpp"
#include "core/json_pretty.hpp"
#include "core/json_util.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  core::PrettyResult p = core::Prettyprint(in);
  if (p.ok()) {
    core::PrettyResult again = core::Prettyprint(p.text);
    fuzz::Check(again.ok() && again.text == p.text, "re-indenting the output changes it");
  } else {
    fuzz::Check(p.text.empty(), "text returned with an error");
  }
  // The library skips a leading byte-order mark and stops reading at a NUL
  // byte; the re-indenter, like the JSON grammar, does neither.
  if (in.starts_with("\xEF\xBB\xBF") || in.find('\0') != std::string_view::npos) return 0;
  core::json value = core::json::parse(in.begin(), in.end(), nullptr, false);
  if (!value.is_discarded()) {
    // Deeper than every reader of ours goes: no JSON here, for that reason only.
    if (core::JsonNestsTooDeep(in)) {
      fuzz::Check(p.error == core::JsonTooDeepReason(), "deep JSON refused for another reason: " + p.error);
      return 0;
    }
    fuzz::Check(p.ok(), "valid JSON refused: " + p.error);
    core::json back = core::json::parse(p.text, nullptr, false);
    fuzz::Check(back == value, "re-indented text holds another value");
  }
  return 0;
}
