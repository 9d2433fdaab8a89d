/*
 * Checks nesting by counting brackets in one pass over the raw text, with no recursion and no
 * stack of open containers, and words the reason for a refusal.
 */
#include "base/json_depth.hpp"

#include "base/console.hpp"
#include "base/json_scan.hpp"

namespace base {

std::string JsonTooDeepReason() { return "JSON nested deeper than " + std::to_string(kJsonMaxDepth) + " levels"; }

void LogJsonTooDeep() { PrintDebugLog({"answer not read as JSON: " + JsonTooDeepReason()}); }

bool JsonNestsTooDeep(std::string_view text) {
  const char* s = text.data();
  const size_t n = text.size();
  size_t depth = 0;
  for (size_t p = 0; p < n; ++p) {
    char c = s[p];
    if (c == '[' || c == '{') {
      // The 256th open container passes, the 257th does not.
      if (++depth > kJsonMaxDepth) return true;
    } else if (c == ']' || c == '}') {
      // A stray closing bracket must not wrap the unsigned count.
      if (depth > 0) --depth;
    } else if (c == '"') {
      // To the closing quote; an escaped one does not close.
      for (++p; p < n; ++p) {
        p = JsonPlainRunEnd<0x100>(s, p, n);
        if (p >= n || s[p] == '"') break;
        if (s[p] == '\\') ++p;
      }
    }
  }
  return false;
}

}  // namespace base
