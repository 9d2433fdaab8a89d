#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace base {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Parses text into a value; anything that is not JSON gives a discarded value
// (callers treat it as an empty answer, never as a crash). Bytes that are not
// UTF-8 are read as U+FFFD, so one odd byte in a name does not lose the whole
// answer. A number no double holds (1e400) is read as null: that member is
// unusable, the rest of the answer stays. Text nested deeper than
// kJsonMaxDepth is not JSON (reason on the debug log).
json ParseJson(std::string_view text);
// The same, members kept in the order they came.
ordered_json ParseOrderedJson(std::string_view text);

// Whether the JSON number at the start of `text` is beyond double range
// (1e400): such a member reads as null.
bool BeyondDoubleRange(std::string_view text);

// Length of the well-formed UTF-8 sequence at s[i], or 0.
size_t Utf8SequenceLength(std::string_view s, size_t i);

// Compact JSON of a request record. Text that is not valid UTF-8 (a binary
// file sent as a member, say) has its bad bytes replaced by U+FFFD instead
// of failing the encode.
// `indent` as for a pretty form (-1: compact).
std::string EncodeJson(const ordered_json& value, int indent = -1);

// Compact JSON of a value read from a peer, members in the value's own
// (ascending) order. Walks with its own stack, so a hostile answer nested
// a million levels deep cannot exhaust the call stack; invalid UTF-8 is
// replaced by U+FFFD.
std::string EncodeDeep(const json& value);

}  // namespace base
