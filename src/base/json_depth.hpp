#pragma once
// How deep JSON from a peer may nest, for every reader of it. Real answers
// stay within a dozen levels; a hostile one nested far deeper costs the
// re-indenter memory with the square of its depth and a document library
// its call stack, so deeper text is read as no JSON at all.
#include <cstddef>
#include <string>
#include <string_view>

namespace base {

inline constexpr size_t kJsonMaxDepth = 256;

// Why deeper text is refused, for the error and the debug log.
std::string JsonTooDeepReason();

// Puts the reason on the debug log: callers only see "not JSON".
void LogJsonTooDeep();

// Whether the text has more than kJsonMaxDepth containers open at once
// (brackets inside strings do not count). Says nothing about validity.
bool JsonNestsTooDeep(std::string_view text);

}  // namespace base
