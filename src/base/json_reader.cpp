/*
 * Pulls values out of JSON text on demand, moving one position forward through a view of the
 * caller's text. Callers peek, open containers, loop over members or elements and read or skip
 * each value; a stack records the open containers and whether anything was taken from them yet.
 * Plain strings are copied straight from the text, while escapes and other bytes go through a
 * slower decoder. Syntax errors set a flag that stops further reading, and skipping checks the
 * grammar as strictly as reading does.
 */
#include "base/json_reader.hpp"

#include <algorithm>
#include <charconv>

#include "base/json_depth.hpp"
#include "base/json_scan.hpp"
#include "base/json_util.hpp"
#include "base/strings.hpp"

namespace base {
namespace {

bool readerSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool readerDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void JsonReader::spaceRun() {
  while (p_ < s_.size() && readerSpace(s_[p_])) ++p_;
}

// Returns false so that callers can fail and return in one statement.
bool JsonReader::fail() {
  failed_ = true;
  return false;
}

bool JsonReader::tooDeep() {
  // Kept apart from failed_, which Rewind() clears: more text can cure a truncated value but not
  // this.
  tooDeep_ = true;
  LogJsonTooDeep();
  return fail();
}

size_t JsonReader::Offset() {
  space();
  return p_;
}

bool JsonReader::BeginObject() {
  // Peek() has also moved past white space, so p_ stands on the bracket. Other kinds give false
  // without an error, and the value is still there to be read or skipped.
  if (Peek() != Kind::Object) return false;
  if (open_.size() >= kJsonMaxDepth) return tooDeep();
  ++p_;
  open_.push_back({true, true});
  return true;
}

bool JsonReader::BeginArray() {
  if (Peek() != Kind::Array) return false;
  if (open_.size() >= kJsonMaxDepth) return tooDeep();
  ++p_;
  open_.push_back({false, true});
  return true;
}

// After the opening bracket or a value: ',' (more), or the closing bracket.
bool JsonReader::expectAfterOpen(char close, bool& more) {
  space();
  if (p_ >= s_.size()) return fail();
  Open& top = open_.back();
  if (s_[p_] == close) {
    ++p_;
    open_.pop_back();
    more = false;
    return true;
  }
  if (!top.first) {
    if (s_[p_] != ',') return fail();
    ++p_;
  }
  top.first = false;
  more = true;
  return true;
}

bool JsonReader::member(std::string_view& key) {
  // Asking for a member outside an object is treated like a syntax error and ends the reading.
  // False is also the normal end of the object, so callers tell the two apart with ok().
  if (failed_ || open_.empty() || !open_.back().object) return fail();
  bool more = false;
  if (!expectAfterOpen('}', more) || !more) return false;
  space();
  if (p_ >= s_.size() || s_[p_] != '"') return fail();
  bool usable = true;
  size_t start = p_ + 1;
  size_t end = JsonPlainRunEnd<0x80>(s_.data(), start, s_.size());
  if (end < s_.size() && s_[end] == '"') {
    key = s_.substr(start, end - start);  // the common key: plain ASCII, no escapes
    p_ = end + 1;
  } else {
    if (!string(&key_, usable)) return false;
    // An undecodable key, such as one with a lone surrogate, gets a fixed name so the loop can go
    // on to the member's value. The view points into the text or into key_, and the next key that
    // needs decoding overwrites the latter.
    key = usable ? std::string_view(key_) : std::string_view("\x01unusable");
  }
  space();
  if (p_ >= s_.size() || s_[p_] != ':') return fail();
  ++p_;
  return true;
}

bool JsonReader::Element() {
  if (failed_ || open_.empty() || open_.back().object) return fail();
  bool more = false;
  // After a comma this returns true without looking further; in "[1,]" it is the read or skip of
  // the missing element that fails.
  if (!expectAfterOpen(']', more) || !more) return false;
  return true;
}

// Expects p_ on the opening quote. Returns false for bad syntax only; well-formed text that cannot
// be represented clears `usable` and is still consumed to its closing quote. A null `out` checks
// without storing.
bool JsonReader::string(std::string* out, bool& usable) {
  ++p_;  // the opening quote
  if (out) out->clear();
  while (p_ < s_.size()) {
    unsigned char c = static_cast<unsigned char>(s_[p_]);
    if (c == '"') {
      ++p_;
      return true;
    }
    if (c < 0x20) return fail();
    if (c == '\\') {
      if (++p_ >= s_.size()) return fail();
      char e = s_[p_++];
      char plain = 0;
      switch (e) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': break;
        default: return fail();
      }
      if (e != 'u') {
        if (out) *out += plain;
        continue;
      }
      auto hex4 = [&](uint32_t& v) {
        // Checked before the digits are read, so an escape cut off by the end of the text fails
        // without reading past it.
        if (p_ + 4 > s_.size()) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) {
          int h = hexValue(s_[p_ + i]);
          if (h < 0) return false;
          v = v << 4 | static_cast<uint32_t>(h);
        }
        p_ += 4;
        return true;
      };
      uint32_t cp = 0;
      if (!hex4(cp)) return fail();
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        uint32_t lo = 0;
        if (p_ + 1 < s_.size() && s_[p_] == '\\' && s_[p_ + 1] == 'u') {
          p_ += 2;
          if (!hex4(lo)) return fail();
          if (lo >= 0xDC00 && lo <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          } else {
            usable = false;
          }
        } else {
          usable = false;
        }
      } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
        usable = false;
      }
      if (out && usable) base::AppendUtf8(*out, cp);
      continue;
    }
    if (c < 0x80) {
      size_t run = JsonPlainRunEnd<0x80>(s_.data(), p_, s_.size());
      if (out) out->append(s_.data() + p_, run - p_);
      p_ = run;
      continue;
    }
    size_t n = Utf8SequenceLength(s_, p_);
    if (n == 0) {
      if (out) *out += "\xEF\xBF\xBD";
      // Advances by a single byte, so decoding picks up again at the very next one.
      ++p_;
    } else {
      if (out) out->append(s_.data() + p_, n);
      p_ += n;
    }
  }
  return fail();
}

// Consumes the whole number by the JSON grammar first and converts afterwards. 1.0 and 1e3 are
// valid but not usable as integers, having a fraction or an exponent; 9223372036854775808 is not
// usable because from_chars reports it out of range.
bool JsonReader::number(int64_t* out, bool& usable) {
  size_t start = p_;
  bool integer = true;
  if (s_[p_] == '-') ++p_;
  if (p_ >= s_.size() || !readerDigit(s_[p_])) return fail();
  if (s_[p_] == '0') {
    ++p_;
  } else {
    while (p_ < s_.size() && readerDigit(s_[p_])) ++p_;
  }
  if (p_ < s_.size() && s_[p_] == '.') {
    integer = false;
    ++p_;
    if (p_ >= s_.size() || !readerDigit(s_[p_])) return fail();
    while (p_ < s_.size() && readerDigit(s_[p_])) ++p_;
  }
  if (p_ < s_.size() && (s_[p_] == 'e' || s_[p_] == 'E')) {
    integer = false;
    ++p_;
    if (p_ < s_.size() && (s_[p_] == '+' || s_[p_] == '-')) ++p_;
    if (p_ >= s_.size() || !readerDigit(s_[p_])) return fail();
    while (p_ < s_.size() && readerDigit(s_[p_])) ++p_;
  }
  usable = false;
  if (out && integer) {
    int64_t v = 0;
    auto r = std::from_chars(s_.data() + start, s_.data() + p_, v);
    if (r.ec == std::errc() && r.ptr == s_.data() + p_) {
      *out = v;
      usable = true;
    }
  }
  return true;
}

bool JsonReader::literal(std::string_view word) {
  // Compares just the word's length; trailing letters, as in "truex", are left for the next step
  // to refuse.
  if (s_.substr(p_, word.size()) != word) return fail();
  p_ += word.size();
  return true;
}

bool JsonReader::Read(std::string& out) {
  if (Peek() != Kind::String) {
    Skip();
    return false;
  }
  // The common string: printable ASCII without escapes, copied in one go.
  size_t end = JsonPlainRunEnd<0x80>(s_.data(), p_ + 1, s_.size());
  if (end < s_.size() && s_[end] == '"') {
    out.assign(s_.data() + p_ + 1, end - p_ - 1);
    p_ = end + 1;
    return true;
  }
  bool usable = true;
  // Decoded into scratch_ rather than `out`, so a string that turns out unusable leaves the
  // caller's value alone.
  if (!string(&scratch_, usable) || !usable) return false;
  out.assign(scratch_);
  return true;
}

bool JsonReader::Read(bool& out) {
  if (Peek() != Kind::Bool) {
    Skip();
    return false;
  }
  bool value = s_[p_] == 't';
  if (!literal(value ? "true" : "false")) return false;
  out = value;
  return true;
}

bool JsonReader::Read(int64_t& out) {
  if (Peek() != Kind::Number) {
    Skip();
    return false;
  }
  int64_t v = 0;
  bool usable = false;
  // False without a syntax error means the number was consumed but does not fit; reading can go
  // on.
  if (!number(&v, usable) || !usable) return false;
  out = v;
  return true;
}

std::string_view JsonReader::SkipRaw() {
  size_t start = Offset();
  Skip();
  // The view points into the text being read and excludes white space before the value.
  return failed_ ? std::string_view() : s_.substr(start, p_ - start);
}

// One tight loop over the bytes: skipping is how a long answer is checked
// before any of it is handed on, so it runs over every byte once.
void JsonReader::skipValue() {
  // Walks nested containers with an explicit stack instead of recursion. It works on a local
  // position and stores it in p_ once the whole value has been passed.
  if (failed_) return;
  // A scalar, the usual skipped member, without the walk below.
  switch (Peek()) {
    case Kind::String: {
      size_t end = JsonPlainRunEnd<0x100>(s_.data(), p_ + 1, s_.size());
      if (end < s_.size() && s_[end] == '"') {
        p_ = end + 1;
        return;
      }
      break;
    }
    case Kind::Number: {
      bool usable = false;
      number(nullptr, usable);
      return;
    }
    case Kind::Bool:
      literal(s_[p_] == 't' ? "true" : "false");
      return;
    case Kind::Null:
      literal("null");
      return;
    default:
      break;
  }
  const char* s = s_.data();
  size_t n = s_.size(), p = p_;
  auto ws = [&] {
    while (p < n && static_cast<unsigned char>(s[p]) <= ' ' && readerSpace(s[p])) ++p;
  };
  auto str = [&] {  // at the opening quote
    for (++p; p < n;) {
      p = JsonPlainRunEnd<0x100>(s, p, n);
      if (p >= n) return false;
      unsigned char c = static_cast<unsigned char>(s[p]);
      if (c == '"') {
        ++p;
        return true;
      }
      if (c < 0x20) return false;
      if (c != '\\') {
        // A byte at which the run stopped although a string may hold it: step over it and go on.
        ++p;
        continue;
      }
      if (++p >= n) return false;
      char e = s[p];
      if (e == 'u') {
        for (size_t i = 1; i <= 4; ++i) {
          if (p + i >= n || hexValue(s[p + i]) < 0) return false;
        }
        // Past the u and its four digits. Surrogates are not paired up here, since a lone one is
        // still well-formed.
        p += 5;
      } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
        ++p;
      } else {
        return false;
      }
    }
    return false;
  };
  auto scalar = [&](char c) {
    // number() and literal() work on p_, so the local position is handed over and taken back
    // afterwards. A byte that starts no value ends up at literal("null") and fails there.
    p_ = p;
    bool usable = false;
    bool good = c == '-' || readerDigit(c) ? number(nullptr, usable)
                : c == 't'                 ? literal("true")
                : c == 'f'                 ? literal("false")
                                           : literal("null");
    p = p_;
    return good;
  };
  auto key = [&] {  // "name": before a member's value
    ws();
    if (p >= n || s[p] != '"' || !str()) return false;
    ws();
    if (p >= n || s[p] != ':') return false;
    ++p;
    return true;
  };
  std::vector<char>& open = skipStack_;
  // Cleared rather than created anew, so its memory is reused from one skip to the next.
  open.clear();
  // Containers already opened by the caller count too: with 3 open, 253 more may nest. The min
  // keeps the unsigned subtraction from wrapping.
  const size_t room = kJsonMaxDepth - std::min(open_.size(), kJsonMaxDepth);  // levels left below this one
  while (true) {
    // A value: a container pushes itself and goes on with its first value.
    ws();
    if (p >= n) return void(fail());
    char c = s[p];
    if (c == '{' || c == '[') {
      // An empty container is a level too.
      if (open.size() >= room) [[unlikely]] return void(tooDeep());
      ++p;
      ws();
      if (p < n && s[p] == (c == '{' ? '}' : ']')) {
        ++p;
      } else {
        open.push_back(c);
        // An object's first key is taken here and later ones after each comma, so the top of the
        // loop always stands before a value.
        if (c == '{' && !key()) return void(fail());
        continue;
      }
    } else if (!(c == '"' ? str() : scalar(c))) {
      return void(fail());
    }
    // After a value: closing brackets, until a comma asks for the next value.
    while (true) {
      // Checked before the next byte is looked at: what follows the skipped value belongs to the
      // caller's container.
      if (open.empty()) {
        p_ = p;
        return;
      }
      ws();
      if (p >= n) return void(fail());
      c = s[p++];
      if (c == ',') {
        if (open.back() == '{' && !key()) return void(fail());
        break;
      }
      if (c != (open.back() == '{' ? '}' : ']')) return void(fail());
      open.pop_back();
    }
  }
}

bool JsonReader::Finish() {
  space();
  // Containers still open, or text left after the value, give false even when no syntax error was
  // met.
  return !failed_ && open_.empty() && p_ == s_.size();
}

}  // namespace base
