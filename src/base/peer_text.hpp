#pragma once
// Text that came from a peer (host output, appliance answers, file names)
// and is about to reach a terminal or the file system.
#include <string>
#include <string_view>
#include <utility>

namespace base {

// True when the text holds a C0 control (tab and newline included), DEL,
// or a C1 control (as a UTF-8 sequence or a lone byte 0x80-0x9F outside one).
bool HasControlChars(std::string_view text);

// The text with every control character from a peer shown visibly, so that
// escape sequences cannot act on the operator's terminal: C0 as caret form
// (ESC is "^["), DEL as "^?", C1 as "M-^[" and the like. Tab and newline
// stay as they are. Everything else, invalid UTF-8 included, is kept.
std::string VisibleText(std::string_view text);

// The same for JSON text, which must stay JSON: C0 controls are escaped in
// it already, so DEL and C1 controls (inside its strings, the only place
// they can be) are written as \u escapes. The value read back is unchanged.
std::string VisibleJson(std::string json);

}  // namespace base
