#include "core/json_pretty.hpp"

#include <vector>

namespace core {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

class Indenter {
 public:
  // With `emit` false newline does nothing, so the output stays about as long as the input however
  // deep the nesting.
  Indenter(std::string_view in, bool emit) : in_(in), emit_(emit) {}

  PrettyResult run() {
    while (pos_ < in_.size() && isSpace(in_[pos_])) ++pos_;
    if (pos_ >= in_.size()) return fail("unexpected end of JSON input");
    // Iterative walk: nesting depth is bounded by memory, not the call stack.
    enum class Ctx { Array, Object };
    std::vector<Ctx> stack;
    // True while a value must come next: at the start, after an opening bracket and after a comma.
    // That is why "[1,]" fails: the ']' reaches scalar.
    bool expectValue = true;
    while (true) {
      if (expectValue) {
        skipSpace();
        if (pos_ >= in_.size()) return fail("unexpected end of JSON input");
        char c = in_[pos_];
        if (c == '{' || c == '[') {
          char close = c == '{' ? '}' : ']';
          ++pos_;
          skipSpace();
          // An empty container stays on one line as {} or [] and is never pushed; it then counts
          // as a finished value.
          if (pos_ < in_.size() && in_[pos_] == close) {
            ++pos_;
            out_ += c;
            out_ += close;
          } else {
            out_ += c;
            stack.push_back(c == '{' ? Ctx::Object : Ctx::Array);
            newline(stack.size());
            if (c == '{') {
              if (!memberKey()) return fail(err_);
            }
            continue;
          }
        } else if (!scalar()) {
          return fail(err_);
        }
        expectValue = false;
      }
      // After a value: close containers or move to the next element.
      if (stack.empty()) break;
      skipSpace();
      if (pos_ >= in_.size()) return fail("unexpected end of JSON input");
      char c = in_[pos_];
      Ctx top = stack.back();
      if (c == ',') {
        ++pos_;
        out_ += ',';
        newline(stack.size());
        // A comma in an object must be followed by a key, which memberKey reads with its colon.
        if (top == Ctx::Object && !memberKey()) return fail(err_);
        expectValue = true;
      } else if ((top == Ctx::Array && c == ']') || (top == Ctx::Object && c == '}')) {
        ++pos_;
        // Popped before the line break, so the closing bracket lines up with the line that opened
        // the container.
        stack.pop_back();
        newline(stack.size());
        out_ += c;
      } else {
        return fail(std::string("invalid character '") + c + "' after " +
                    (top == Ctx::Array ? "array element" : "object key:value pair"));
      }
    }
    // Trailing white space is kept; anything else after the value is an error.
    size_t trail = pos_;
    while (pos_ < in_.size() && isSpace(in_[pos_])) ++pos_;
    if (pos_ != in_.size()) {
      return fail(std::string("invalid character '") + in_[pos_] + "' after top-level value");
    }
    out_.append(in_.substr(trail));
    return {std::move(out_), ""};
  }

 private:
  PrettyResult fail(const std::string& e) { return {"", e.empty() ? "invalid JSON" : e}; }

  void skipSpace() {
    while (pos_ < in_.size() && isSpace(in_[pos_])) ++pos_;
  }

  void newline(size_t depth) {
    if (!emit_) return;
    out_ += '\n';
    out_.append(depth * 2, ' ');
  }

  // Reads a key and its colon, leaving pos_ where the member's value, or blanks before it, begins.
  // On false, err_ holds the reason.
  bool memberKey() {
    skipSpace();
    if (pos_ >= in_.size() || in_[pos_] != '"') {
      err_ = pos_ >= in_.size() ? "unexpected end of JSON input"
                                : std::string("invalid character '") + in_[pos_] +
                                      "' looking for beginning of object key string";
      return false;
    }
    if (!string()) return false;
    skipSpace();
    if (pos_ >= in_.size() || in_[pos_] != ':') {
      err_ = "invalid character after object key";
      return false;
    }
    ++pos_;
    out_ += ": ";
    return true;
  }

  bool scalar() {
    char c = in_[pos_];
    if (c == '"') return string();
    if (c == '-' || isDigit(c)) return number();
    // Only the literal's own characters are compared; in "truex" the x is left for run to reject.
    for (std::string_view lit : {"true", "false", "null"}) {
      if (in_.substr(pos_, lit.size()) == lit) {
        out_ += lit;
        pos_ += lit.size();
        return true;
      }
    }
    err_ = std::string("invalid character '") + c + "' looking for beginning of value";
    return false;
  }

  bool string() {
    // `start` is the opening quote, so the copied piece includes both quotes, with escapes left
    // undecoded.
    size_t start = pos_++;
    while (pos_ < in_.size()) {
      unsigned char c = static_cast<unsigned char>(in_[pos_]);
      if (c == '"') {
        ++pos_;
        out_.append(in_.substr(start, pos_ - start));
        return true;
      }
      if (c < 0x20) {
        err_ = "invalid character in string literal";
        return false;
      }
      if (c == '\\') {
        ++pos_;
        if (pos_ >= in_.size()) break;
        char e = in_[pos_];
        if (e == 'u') {
          for (int i = 1; i <= 4; ++i) {
            if (pos_ + i >= in_.size() || !isHex(in_[pos_ + i])) {
              err_ = "invalid character in \\u hexadecimal character escape";
              return false;
            }
          }
          // Moves onto the last hex digit; the increment at the loop's end steps past it.
          pos_ += 4;
        } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
          err_ = "invalid character in string escape code";
          return false;
        }
      }
      ++pos_;
    }
    err_ = "unexpected end of JSON input";
    return false;
  }

  bool number() {
    size_t start = pos_;
    if (in_[pos_] == '-') ++pos_;
    if (pos_ >= in_.size() || !isDigit(in_[pos_])) return badNumber();
    // A leading zero stands alone: "01" is read as 0, and run then rejects the 1.
    if (in_[pos_] == '0') {
      ++pos_;
    } else {
      while (pos_ < in_.size() && isDigit(in_[pos_])) ++pos_;
    }
    if (pos_ < in_.size() && in_[pos_] == '.') {
      ++pos_;
      if (pos_ >= in_.size() || !isDigit(in_[pos_])) return badNumber();
      while (pos_ < in_.size() && isDigit(in_[pos_])) ++pos_;
    }
    if (pos_ < in_.size() && (in_[pos_] == 'e' || in_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < in_.size() && (in_[pos_] == '+' || in_[pos_] == '-')) ++pos_;
      if (pos_ >= in_.size() || !isDigit(in_[pos_])) return badNumber();
      while (pos_ < in_.size() && isDigit(in_[pos_])) ++pos_;
    }
    out_.append(in_.substr(start, pos_ - start));
    return true;
  }

  bool badNumber() {
    err_ = "invalid number literal";
    return false;
  }

  std::string_view in_;
  bool emit_;
  size_t pos_ = 0;
  std::string out_;
  std::string err_;
};

}  // namespace

PrettyResult Prettyprint(std::string_view json) {
  // Validate first without indenting: a hostile run of '[' must not cost
  // quadratic memory before it is found to be invalid.
  PrettyResult check = Indenter(json, false).run();
  if (!check.ok()) return check;
  return Indenter(json, true).run();
}

// Invalid input gives an empty string, since a failed run returns no text.
std::string PrettyOrEmpty(std::string_view json) { return Prettyprint(json).text; }

}  // namespace core
