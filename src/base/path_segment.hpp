#pragma once
#include <string>

namespace base {

// Text made safe to stand as one segment of a URL path: everything but
// unreserved characters and the sub-delimiters is percent-encoded ("/", "?",
// "#", "%" and blanks included), and "." or ".." is encoded whole, so a name
// can never reach another path or add a query.
std::string EscapePathSegment(const std::string& text);

}  // namespace base
