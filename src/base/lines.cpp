#include "base/lines.hpp"

namespace base {

std::string EditLines(const std::string& text,
                      const std::function<std::optional<std::string>(std::string_view line)>& edit) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string::npos ? text.size() : nl;
    size_t bodyEnd = (end > pos && text[end - 1] == '\r') ? end - 1 : end;
    std::string_view line(text.data() + pos, bodyEnd - pos);
    if (std::optional<std::string> changed = edit(line)) {
      out += *changed;
    } else {
      out.append(line);
    }
    size_t next = nl == std::string::npos ? text.size() : nl + 1;
    out.append(text, bodyEnd, next - bodyEnd);
    pos = next;
  }
  return out;
}

}  // namespace base
