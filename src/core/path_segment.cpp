/*
 * Encodes a name as one URL path segment, handling the dot names separately.
 */
#include "core/path_segment.hpp"

#include "core/strings.hpp"

namespace core {

std::string EscapePathSegment(const std::string& text) {
  if (text == "." || text == "..") return text == "." ? "%2E" : "%2E%2E";
  return PercentEncode(text, UrlKeep::PathSegment);
}

}  // namespace core
