/*
 * Produces indented JSON in two ways. One walks existing text, checking the grammar and copying
 * each token as it goes; it runs over the text twice, first to validate and then to indent. The
 * other is a writer that callers drive value by value; it works out commas, line breaks and
 * indentation from a stack with one flag per open container. Both indent by two blanks per level,
 * and both pass strings that need it through VisibleJson.
 */
#include "base/json_pretty.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "base/json_depth.hpp"
#include "base/json_scan.hpp"
#include "base/json_util.hpp"
#include "base/peer_text.hpp"

namespace base {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

class Indenter {
 public:
  // Without emit the walk still checks everything and copies the tokens, but newline() writes
  // nothing. The view must outlive the object.
  Indenter(std::string_view in, bool emit) : in_(in), emit_(emit) {}

  bool tooDeep() const { return tooDeep_; }

  // Alternates between two states: expecting a value, and standing after one. For {"a":[1,2]} it
  // opens the object, takes the key, opens the array at level 2, copies 1, breaks the line after
  // the comma, copies 2, then closes both containers without expecting a value in between. One
  // object serves one run, since position and output are not reset.
  PrettyResult run() {
    while (pos_ < in_.size() && isSpace(in_[pos_])) ++pos_;
    if (pos_ >= in_.size()) return fail("unexpected end of JSON input");
    // Iterative walk, and no deeper than every JSON reader goes.
    enum class Ctx { Array, Object };
    std::vector<Ctx> stack;
    bool expectValue = true;
    while (true) {
      if (expectValue) {
        skipSpace();
        if (pos_ >= in_.size()) return fail("unexpected end of JSON input");
        char c = in_[pos_];
        if (c == '{' || c == '[') {
          // An empty container is a level too.
          if (stack.size() >= kJsonMaxDepth) {
            tooDeep_ = true;
            return fail(JsonTooDeepReason());
          }
          char close = c == '{' ? '}' : ']';
          ++pos_;
          // White space inside an empty container is dropped, so "[ ]" comes out as "[]".
          skipSpace();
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
            // expectValue stays true: the first element, or the value after the first key, comes
            // next.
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
        if (top == Ctx::Object && !memberKey()) return fail(err_);
        // A value is now required, which is what refuses "[1,]": the bracket reaches scalar() and
        // is no start of a value. In an object memberKey() already refuses the closing brace.
        expectValue = true;
      } else if ((top == Ctx::Array && c == ']') || (top == Ctx::Object && c == '}')) {
        ++pos_;
        // Popped before the line break so that the bracket lines up with the line that opened its
        // container.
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
  // The error is never left empty, because ok() judges by the error text alone. Output gathered so
  // far is not handed out.
  PrettyResult fail(const std::string& e) { return {"", e.empty() ? "invalid JSON" : e}; }

  void skipSpace() {
    while (pos_ < in_.size() && isSpace(in_[pos_])) ++pos_;
  }

  void newline(size_t depth) {
    if (!emit_) return;
    out_ += '\n';
    out_.append(depth * 2, ' ');
  }

  // Takes the key, the colon and the white space around them, and writes ": " whatever the spacing
  // was. On false the reason is in err_, as it is for scalar() and the methods it calls.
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
    for (std::string_view lit : {"true", "false", "null"}) {
      // Only the word itself is compared. In "nullx" the x is refused by the check that follows a
      // value.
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
    // The start includes the opening quote, so the whole token is copied as written once its end
    // is found.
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
          // Leaves pos_ on the last hex digit; the increment at the end of the loop steps past it.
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
    // A leading zero stands alone. For "01" the number ends after 0, and the 1 is then refused as
    // a character that cannot follow a value.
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
  bool tooDeep_ = false;
};

}  // namespace

PrettyResult Prettyprint(std::string_view json) {
  // Validate first without indenting: a hostile run of '[' must not cost
  // quadratic memory before it is found to be invalid.
  Indenter validator(json, false);
  // The indenting pass below only runs on text this pass accepted.
  PrettyResult check = validator.run();
  if (!check.ok()) {
    if (validator.tooDeep()) LogJsonTooDeep();
    return check;
  }
  // Re-indented answers are printed: no control character may act there.
  PrettyResult out = Indenter(json, true).run();
  out.text = VisibleJson(std::move(out.text));
  return out;
}

std::string PrettyOrEmpty(std::string_view json) { return Prettyprint(json).text; }

// Appends pieces with one size change: long listings write millions of them.
void PrettyWriter::put(std::initializer_list<std::string_view> pieces) {
  // buf_.size() is the room available and len_ the text written, so bytes past len_ are leftovers.
  // Growth at least doubles the buffer, which keeps repeated small writes cheap. The pieces must
  // not point into buf_, for instance through Text(), since resizing can move it before they are
  // copied.
  size_t n = 0;
  for (auto p : pieces) n += p.size();
  if (len_ + n > buf_.size()) buf_.resize(std::max(buf_.size() * 2, len_ + n + 4096));
  char* d = buf_.data() + len_;
  for (auto p : pieces) {
    std::memcpy(d, p.data(), p.size());
    d += p.size();
  }
  len_ += n;
}

// `before` is the comma, or nothing, that ends the previous line; passing it along saves a
// separate put().
void PrettyWriter::newline(size_t depth, std::string_view before) {
  static constexpr std::string_view kBlanks = "                                                                ";
  size_t indent = depth * 2;
  if (indent <= kBlanks.size()) {
    put({before, "\n", kBlanks.substr(0, indent)});
    return;
  }
  put({before, "\n"});
  for (size_t i = 0; i < indent; ++i) put({" "});
}

// Runs ahead of each key and value. A value right after its key stays on the key's line; a value
// outside any container opened here gets no separator; anything else starts a new line, with a
// comma unless it is the first in its container.
void PrettyWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (first_.empty()) return;
  bool first = first_.back();
  first_.back() = false;
  newline(depth_ + first_.size(), first ? "" : ",");
}

void PrettyWriter::open(char c) {
  // Must come before the push: the comma and indentation belong to the surrounding container.
  beforeValue();
  put({std::string_view(&c, 1)});
  first_.push_back(true);
}

void PrettyWriter::close(char c) {
  // Needs an open container, as first_ must not be empty here. The flag is popped before the line
  // break, so the bracket gets the parent's indentation; an untouched container closes on the same
  // line as "{}" or "[]".
  bool empty = first_.back();
  first_.pop_back();
  if (!empty) newline(depth_ + first_.size(), "");
  put({std::string_view(&c, 1)});
}

void PrettyWriter::BeginObject() { open('{'); }
void PrettyWriter::EndObject() { close('}'); }
void PrettyWriter::BeginArray() { open('['); }
void PrettyWriter::EndArray() { close(']'); }

// A string is copied through as it is unless it holds a byte to escape.
bool PrettyWriter::plain(std::string_view v) { return JsonPlainRunEnd<0x7F>(v.data(), 0, v.size()) == v.size(); }

void PrettyWriter::Key(std::string_view key) {
  beforeValue();
  if (plain(key)) {
    put({"\"", key, "\": "});
  } else {
    writeString(key);
    put({": "});
  }
  // Makes the next beforeValue() write nothing. Without it the value would get a comma and a line
  // of its own.
  afterKey_ = true;
}

namespace {

// Copies `v` to `d` while no byte needs an escape; false at the first that does.
bool copyPlain(char*& d, std::string_view v) {
  // On false, d has not moved and nothing was copied.
  if (JsonPlainRunEnd<0x7F>(v.data(), 0, v.size()) != v.size()) return false;
  std::memcpy(d, v.data(), v.size());
  d += v.size();
  return true;
}

}  // namespace

void PrettyWriter::StringMember(std::string_view key, std::string_view value) {
  // Listings are made of these: the plain case is checked while it is copied,
  // straight into the buffer, and dropped for the general path on any escape.
  const size_t indent = (depth_ + first_.size()) * 2;
  // The fast path writes the separator itself, so it only applies inside a container and not
  // directly after a key.
  if (!afterKey_ && !first_.empty()) {
    // Two bytes for comma and newline, six for the quotes, colon and blank. Key "id" with value
    // "7" at indent 2 needs at most 2 + 2 + 2 + 1 + 6 = 13 bytes.
    const size_t need = 2 + indent + key.size() + value.size() + 6;
    if (len_ + need > buf_.size()) buf_.resize(std::max(buf_.size() * 2, len_ + need + 4096));
    char* d = buf_.data() + len_;
    if (!first_.back()) *d++ = ',';
    *d++ = '\n';
    std::memset(d, ' ', indent);
    d += indent;
    *d++ = '"';
    if (copyPlain(d, key)) {
      std::memcpy(d, "\": \"", 4);
      d += 4;
      if (copyPlain(d, value)) {
        *d++ = '"';
        // Only now does the member count as written. If a copy stopped earlier, len_ and the first
        // flag are unchanged, and the general path below writes over the same bytes.
        len_ = static_cast<size_t>(d - buf_.data());
        first_.back() = false;
        return;
      }
    }
  }
  Key(key);
  String(value);
}

void PrettyWriter::String(std::string_view v) {
  beforeValue();
  writeString(v);
}

void PrettyWriter::writeString(std::string_view v) {
  if (plain(v)) {
    put({"\"", v, "\""});
  } else {
    put({VisibleJson(EncodeJson(ordered_json(std::string(v))))});
  }
}

void PrettyWriter::Int(int64_t v) {
  beforeValue();
  char buf[24];
  // The longest value, the smallest int64_t, takes 20 characters, so the buffer always suffices.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  put({std::string_view(buf, static_cast<size_t>(r.ptr - buf))});
}

void PrettyWriter::Bool(bool v) {
  beforeValue();
  put({v ? "true" : "false"});
}

void PrettyWriter::Null() {
  beforeValue();
  put({"null"});
}

}  // namespace base
