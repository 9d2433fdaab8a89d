#pragma once
#include <string>
#include <string_view>

namespace core {

struct PrettyResult {
  std::string text;   // empty when the input is not one JSON value
  std::string error;  // the syntax error, empty on success
  bool ok() const { return error.empty(); }
};

// Re-indents JSON without touching its tokens: numbers and string escapes are
// copied byte for byte, members keep their order, [] and {} stay compact.
// Leading white space is dropped, trailing white space kept.
PrettyResult Prettyprint(std::string_view json);

// Prettyprint's text, or empty when the input is not JSON (what callers use).
std::string PrettyOrEmpty(std::string_view json);

}  // namespace core
