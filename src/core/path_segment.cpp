#include "core/path_segment.hpp"

#include <cctype>
#include <cstring>

namespace core {

std::string EscapePathSegment(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  bool dots = text == "." || text == "..";
  std::string out;
  for (unsigned char c : text) {
    bool keep = !dots && c != 0 && c < 0x80 &&
                (std::isalnum(c) != 0 || std::strchr("-._~!$&'()*+,;=:@", c) != nullptr);
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace core
