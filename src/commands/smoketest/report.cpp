#include "commands/smoketest/report.hpp"

#include <strings.h>

#include "base/console.hpp"
#include "base/format.hpp"
#include "base/json_util.hpp"
#include "base/peer_text.hpp"

namespace smoketest {
namespace {

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Takes a string, not a char, because a box-drawing character is several bytes long in UTF-8.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

std::string snippet(const std::string& body) {
  size_t begin = 0, end = body.size();
  while (begin < end && isSpace(body[begin])) ++begin;
  while (end > begin && isSpace(body[end - 1])) --end;
  std::string s;
  // A CR LF pair becomes one space: "a\r\nb" gives "a b".
  for (size_t i = begin; i < end; ++i) {
    // A carriage return would break the line as surely as a newline.
    if (body[i] == '\r' && i + 1 < end && body[i + 1] == '\n') continue;
    s += body[i] == '\n' || body[i] == '\r' ? ' ' : body[i];
  }
  constexpr size_t kMax = 160;
  if (s.size() <= kMax) return s;
  // Back up over at most three continuation bytes so no character is split;
  // bytes that are not UTF-8 at all are cut where they fall.
  auto continuation = [&](size_t i) { return (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; };
  // s[160] exists here because s is longer than 160 bytes. If a four-byte character starts at 157,
  // bytes 158 to 160 are continuations and the cut moves back to 157, dropping the character
  // whole.
  size_t cut = kMax;
  while (cut > kMax - 3 && continuation(cut)) --cut;
  // Four continuation bytes in a row cannot occur in valid UTF-8, so the text is cut at 160 after
  // all.
  if (continuation(cut)) cut = kMax;
  return s.substr(0, cut) + "…";
}

std::string tableText(const std::vector<checkResult>& rows, int failed) {
  std::string out = "┌" + repeat("─", 78) + "\n";
  int n = 0;
  for (const auto& r : rows) {
    out += base::Sprintf("│ %d. %-34s [ %-4s ]  %5lldms\n", ++n, r.step.c_str(), r.status.c_str(),
                         static_cast<long long>(r.millis));
    if (!r.detail.empty()) out += "│      └─ " + r.detail + "\n";
  }
  out += "└" + repeat("─", 78) + "\n";
  int total = static_cast<int>(rows.size());
  if (failed > 0) {
    out += base::Sprintf("\n✗ SMOKE TEST FAILED — %d of %d checks failed.\n", failed, total);
  } else {
    out += base::Sprintf("\n✓ SMOKE TEST PASSED — %d/%d checks green. Appliance is working.\n", total, total);
  }
  return out;
}

std::string jsonText(const std::vector<checkResult>& rows, int failed) {
  base::ordered_json checks = base::ordered_json::array();
  for (const auto& r : rows) {
    checks.push_back({{"step", r.step}, {"status", r.status}, {"detail", r.detail}, {"latencyMs", r.millis}});
  }
  base::ordered_json doc = {
      {"passed", failed == 0},
      {"total", rows.size()},
      {"failed", failed},
      {"checks", checks},
  };
  // Answer bodies quoted in details need not be valid UTF-8.
  return base::EncodeJson(doc, 2) + "\n";
}

void printTable(const std::vector<checkResult>& rows, int failed) {
  base::Out(base::VisibleText(tableText(rows, failed)));
}

void printJSON(const std::vector<checkResult>& rows, int failed) {
  base::Out(base::VisibleJson(jsonText(rows, failed)));
}

cli::Result report(cli::Context& ctx, const std::vector<checkResult>& rows) {
  int failed = 0;
  // Only FAIL counts. A WARN row still adds to the total, so one failure followed by four skipped
  // steps reads "1 of 5 checks failed".
  for (const auto& r : rows) failed += r.status == "FAIL" ? 1 : 0;
  if (strcasecmp(ctx.String("output").c_str(), "json") == 0) {
    printJSON(rows, failed);
  } else {
    printTable(rows, failed);
  }
  if (failed > 0) return cli::Failed();
  return cli::Ok();
}

}  // namespace smoketest
