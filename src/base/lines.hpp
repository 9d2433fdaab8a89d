#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// Rebuilds `text` line by line. `edit` sees each line without its "\n" (or
// "\r\n") and returns the new line, or nothing to keep it; line ends stay
// exactly as they were.
std::string EditLines(const std::string& text,
                      const std::function<std::optional<std::string>(std::string_view line)>& edit);

}  // namespace base
