#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>
#include <string_view>

namespace base {

struct PrettyResult {
  std::string text;   // empty when the input is not one JSON value
  std::string error;  // the syntax error, empty on success
  bool ok() const { return error.empty(); }
};

// Re-indents JSON without touching its tokens: numbers and string escapes are
// copied byte for byte, members keep their order, [] and {} stay compact.
// Leading white space is dropped, trailing white space kept. DEL and C1
// controls in strings come out as \u escapes (VisibleJson). Text nested
// deeper than kJsonMaxDepth is no JSON here.
PrettyResult Prettyprint(std::string_view json);

// Prettyprint's text, or empty when the input is not JSON (what callers use).
std::string PrettyOrEmpty(std::string_view json);

// Writes values straight in Prettyprint's layout, for answers too long to
// build as a document first; strings are escaped as EncodeJson escapes them,
// DEL and C1 controls too.
// `depth` is the nesting level the first value starts at. The text gathers
// in the writer; a caller may hand it on and Clear() it at any point.
class PrettyWriter {
 public:
  explicit PrettyWriter(size_t depth = 0) : depth_(depth) {}
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view key);  // then exactly one value
  void String(std::string_view v);
  void Int(int64_t v);
  void Bool(bool v);
  void Null();
  // A member with a string value in one write (the common member of a listing).
  void StringMember(std::string_view key, std::string_view value);

  std::string_view Text() const { return {buf_.data(), len_}; }
  void Clear() { len_ = 0; }

 private:
  void beforeValue();
  void writeString(std::string_view v);
  void open(char c);
  void close(char c);
  void newline(size_t depth, std::string_view before);
  void put(std::initializer_list<std::string_view> pieces);
  static bool plain(std::string_view v);
  std::string buf_;  // grown in steps; the text is its first len_ bytes
  size_t len_ = 0;
  size_t depth_;
  std::vector<char> first_;  // per open container: nothing written in it yet
  bool afterKey_ = false;
};

}  // namespace base
