#include "base/path_segment.hpp"

#include "base/strings.hpp"

namespace base {

std::string EscapePathSegment(const std::string& text) {
  if (text == "." || text == "..") return text == "." ? "%2E" : "%2E%2E";
  return PercentEncode(text, UrlKeep::PathSegment);
}

}  // namespace base
