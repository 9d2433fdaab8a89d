// The re-indenter against arbitrary bytes: it never crashes, its output
// re-indents to itself, and it accepts every text the JSON library accepts
// that nests no deeper than our limit, with the same value.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json_depth.hpp"
#include "base/json_pretty.hpp"
#include "base/json_util.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  base::PrettyResult p = base::Prettyprint(in);
  if (p.ok()) {
    base::PrettyResult again = base::Prettyprint(p.text);
    fuzz::Check(again.ok() && again.text == p.text, "re-indenting the output changes it");
  } else {
    fuzz::Check(p.text.empty(), "text returned with an error");
  }
  // The library skips a leading byte-order mark and stops reading at a NUL
  // byte; the re-indenter, like the JSON grammar, does neither.
  if (in.starts_with("\xEF\xBB\xBF") || in.find('\0') != std::string_view::npos) return 0;
  base::json value = base::json::parse(in.begin(), in.end(), nullptr, false);
  if (!value.is_discarded()) {
    // Deeper than every reader of ours goes: no JSON here, for that reason only.
    if (base::JsonNestsTooDeep(in)) {
      fuzz::Check(p.error == base::JsonTooDeepReason(), "deep JSON refused for another reason: " + p.error);
      return 0;
    }
    fuzz::Check(p.ok(), "valid JSON refused: " + p.error);
    base::json back = base::json::parse(p.text, nullptr, false);
    fuzz::Check(back == value, "re-indented text holds another value");
  }
  return 0;
}
