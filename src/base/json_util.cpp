#include "base/json_util.hpp"

#include "base/json_depth.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

namespace base {

size_t Utf8SequenceLength(std::string_view s, size_t i) {
  auto at = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0x100u; };
  unsigned c = at(0);
  auto cont = [&](size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) { return at(k) >= lo && at(k) <= hi; };
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(1) && cont(2) ? 3 : 0;
  if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
  if (c == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

namespace {
constexpr std::string_view kNumberBytes = "0123456789+-.eE";
}  // namespace

bool BeyondDoubleRange(std::string_view text) {
  std::string number(text.substr(0, text.find_first_not_of(kNumberBytes)));
  return !number.empty() && std::isinf(std::strtod(number.c_str(), nullptr));
}

namespace {

// The text with every byte that starts no well-formed sequence replaced by
// U+FFFD; nullopt when there is none.
std::optional<std::string> replaceBadUtf8(std::string_view s) {
  std::string out;
  bool replaced = false;
  for (size_t i = 0; i < s.size();) {
    size_t n = Utf8SequenceLength(s, i);
    if (n == 0) {
      if (!replaced) out.assign(s.substr(0, i));
      replaced = true;
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (replaced) out.append(s.substr(i, n));
    i += n;
  }
  if (!replaced) return std::nullopt;
  return out;
}

// The text with every number outside strings that no double holds (1e400)
// written as null: that member becomes unusable, the rest of the answer
// stays. nullopt when there is none.
std::optional<std::string> replaceHugeNumbers(std::string_view s) {
  std::string out;
  size_t copied = 0;
  bool replaced = false;
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c == '"') {
      for (++i; i < s.size() && s[i] != '"'; ++i) {
        if (s[i] == '\\') ++i;
      }
      ++i;
      continue;
    }
    if (c != '-' && !(c >= '0' && c <= '9')) {
      ++i;
      continue;
    }
    size_t end = s.find_first_not_of(kNumberBytes, i);
    if (end == std::string_view::npos) end = s.size();
    if (BeyondDoubleRange(s.substr(i, end - i))) {
      out.append(s.substr(copied, i - copied));
      out += "null";
      copied = end;
      replaced = true;
    }
    i = end;
  }
  if (!replaced) return std::nullopt;
  out.append(s.substr(copied));
  return out;
}

// A document of type J: text that is not JSON only because of bad UTF-8 or
// numbers beyond double range is read with those repaired.
template <class J>
J parseRepaired(std::string_view text) {
  if (JsonNestsTooDeep(text)) {
    LogJsonTooDeep();
    return J(J::value_t::discarded);
  }
  J j = J::parse(text.begin(), text.end(), nullptr, false);
  if (!j.is_discarded()) return j;
  auto utf8 = replaceBadUtf8(text);
  std::string_view fixed = utf8 ? std::string_view(*utf8) : text;
  auto numbers = replaceHugeNumbers(fixed);
  if (!utf8 && !numbers) return j;
  if (numbers) fixed = *numbers;
  return J::parse(fixed.begin(), fixed.end(), nullptr, false);
}

}  // namespace

json ParseJson(std::string_view text) { return parseRepaired<json>(text); }

ordered_json ParseOrderedJson(std::string_view text) { return parseRepaired<ordered_json>(text); }

std::string EncodeJson(const ordered_json& value, int indent) {
  return value.dump(indent, ' ', false, ordered_json::error_handler_t::replace);
}

std::string EncodeDeep(const json& value) {
  auto scalar = [](const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); };
  struct Frame {
    const json* container;
    json::const_iterator next;
  };
  std::string out;
  std::vector<Frame> stack;
  // Writes a value, or opens it when it is a container with content.
  auto visit = [&](const json& v) {
    if (v.is_structured() && !v.empty()) {
      out += v.is_object() ? '{' : '[';
      stack.push_back({&v, v.cbegin()});
    } else {
      out += scalar(v);
    }
  };
  visit(value);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.container->cend()) {
      out += f.container->is_object() ? '}' : ']';
      stack.pop_back();
      continue;
    }
    if (f.next != f.container->cbegin()) out += ',';
    json::const_iterator item = f.next++;
    if (f.container->is_object()) out += scalar(json(item.key())) + ":";
    visit(*item);  // may grow the stack: `f` is not used after this
  }
  return out;
}

}  // namespace base
