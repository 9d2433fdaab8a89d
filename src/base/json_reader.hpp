#pragma once
// A pull reader over JSON text: long listings decode straight into records
// as the text is read, without a document tree. The grammar is the one the
// re-indenter accepts; a syntax error is sticky (ok() turns false and every
// later read yields nothing). Values that are well-formed but unusable for a
// member (1e400 for an integer, a lone surrogate escape in a string, another
// type) leave the member as it was instead of losing the whole answer.
// Bytes that are not UTF-8 inside strings are read as U+FFFD. Containers
// nested deeper than kJsonMaxDepth are a syntax error (reason on the debug log).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_scan.hpp"

namespace base {

class JsonReader {
 public:
  enum class Kind { Object, Array, String, Number, Bool, Null, Bad };

  explicit JsonReader(std::string_view text) : s_(text) {}

  // The kind of the next value, nothing consumed.
  Kind Peek() {
    space();
    if (failed_ || p_ >= s_.size()) return Kind::Bad;
    switch (s_[p_]) {
      case '{': return Kind::Object;
      case '[': return Kind::Array;
      case '"': return Kind::String;
      case 't':
      case 'f': return Kind::Bool;
      case 'n': return Kind::Null;
      default: return s_[p_] == '-' || (s_[p_] >= '0' && s_[p_] <= '9') ? Kind::Number : Kind::Bad;
    }
  }
  // Where the next value starts (after white space).
  size_t Offset();
  // The whole text being read.
  std::string_view Text() const { return s_; }

  // Opens the next value when it is an object / array; nothing is consumed
  // otherwise. Every opened container is read to its end by Member/Element.
  bool BeginObject();
  bool BeginArray();
  // The next member's key, false (the object closed) when there is none.
  // The caller then consumes the member's value: a Read, Skip or Begin.
  bool Member(std::string_view& key) {
    // The usual member of a long answer, ,"plain key": without white space,
    // is taken here; anything else goes the general way from the start.
    if (!failed_ && !open_.empty() && open_.back().object) {
      const size_t n = s_.size();
      size_t p = p_;
      if (!open_.back().first && p < n && s_[p] == ',') ++p;
      if ((p != p_ || open_.back().first) && p < n && s_[p] == '"') {
        size_t end = JsonPlainRunEnd<0x80>(s_.data(), p + 1, n);
        if (end + 1 < n && s_[end] == '"' && s_[end + 1] == ':') {
          key = s_.substr(p + 1, end - p - 1);
          p_ = end + 2;
          open_.back().first = false;
          return true;
        }
      }
    }
    return member(key);
  }
  // Whether another element follows (the caller consumes it), false at ']'.
  bool Element();

  // Each consumes the next value; `out` is set only when the value is of
  // the member's type and representable (then true).
  bool Read(std::string& out);
  // Reads the next value when it is a string of plain ASCII without
  // escapes (the usual one); false, and nothing consumed, otherwise.
  bool ReadPlain(std::string& out) {
    space();
    if (failed_ || p_ >= s_.size() || s_[p_] != '"') return false;
    size_t end = JsonPlainRunEnd<0x80>(s_.data(), p_ + 1, s_.size());
    if (end >= s_.size() || s_[end] != '"') return false;
    out.assign(s_.data() + p_ + 1, end - p_ - 1);
    p_ = end + 1;
    return true;
  }
  bool Read(bool& out);
  bool Read(int64_t& out);
  void Skip() {
    space();
    if (!failed_ && p_ < s_.size() && s_[p_] == '"') {
      size_t end = JsonPlainRunEnd<0x100>(s_.data(), p_ + 1, s_.size());
      if (end < s_.size() && s_[end] == '"') {
        p_ = end + 1;
        return;
      }
    }
    skipValue();
  }
  // Skips the next value and gives its text.
  std::string_view SkipRaw();

  bool ok() const { return !failed_; }
  // True when the text held exactly one well-formed value (trailing white
  // space allowed) and it was read to its end.
  bool Finish();

  // A text that arrives in pieces: Mark() before a step, and when the step
  // ran out of text, Rewind() takes it back. Resume() goes on over the text
  // as it is now, `dropped` bytes read before the mark gone from its front.
  void Mark() {
    markAt_ = p_;
    markOpen_ = open_;
  }
  void Rewind() {
    p_ = markAt_;
    open_ = markOpen_;
    failed_ = false;
  }
  void Resume(std::string_view text, size_t dropped) {
    s_ = text;
    p_ -= dropped;
    markAt_ = markAt_ > dropped ? markAt_ - dropped : 0;
  }
  // Where reading stands in the text (white space not skipped).
  size_t Position() const { return p_; }
  // A failure no more text could undo: nesting beyond the limit.
  bool FailedForGood() const { return tooDeep_; }

 private:
  struct Open {
    bool object;
    bool first;
  };
  // Compact answers have no white space between tokens: that case stays inline.
  void space() {
    if (p_ < s_.size() && static_cast<unsigned char>(s_[p_]) > ' ') return;
    spaceRun();
  }
  void spaceRun();
  bool member(std::string_view& key);
  void skipValue();
  bool fail();
  [[gnu::cold, gnu::noinline]] bool tooDeep();
  bool expectAfterOpen(char close, bool& more);
  bool string(std::string* out, bool& usable);
  bool number(int64_t* out, bool& usable);
  bool literal(std::string_view word);

  std::string_view s_;
  size_t p_ = 0;
  bool failed_ = false;
  bool tooDeep_ = false;
  std::vector<Open> open_;
  size_t markAt_ = 0;
  std::vector<Open> markOpen_;
  std::string key_, scratch_;
  std::vector<char> skipStack_;
};

}  // namespace base
