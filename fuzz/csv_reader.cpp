// The CSV reader: never a crash, and what it reads survives being written
// back with standard quoting and read again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/csv.hpp"
#include "fuzz_support.hpp"

namespace {

std::string quoted(const std::vector<std::vector<std::string>>& records) {
  std::string out;
  for (const auto& r : records) {
    for (size_t i = 0; i < r.size(); ++i) {
      if (i) out += ',';
      out += '"';
      for (char c : r[i]) out += c == '"' ? std::string("\"\"") : std::string(1, c);
      out += '"';
    }
    out += '\n';
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the field-count rule: fixed by the first record, any, or 1..8.
  int rule = data[0] % 10;
  int fieldsPerRecord = rule == 0 ? 0 : rule == 1 ? -1 : rule - 1;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  base::CsvParse p = base::ReadCsv(text, fieldsPerRecord);
  for (const auto& r : p.records) {
    fuzz::Check(!r.empty(), "a record without fields");
    if (fieldsPerRecord > 0) fuzz::Check(static_cast<int>(r.size()) == fieldsPerRecord, "field count not kept");
  }
  // A carriage return before a line end is dropped on reading, so such
  // fields do not survive a second reading unchanged.
  for (const auto& r : p.records) {
    for (const auto& f : r) {
      if (f.find('\r') != std::string::npos) return 0;
    }
  }
  base::CsvParse again = base::ReadCsv(quoted(p.records), -1);
  fuzz::Check(again.error.empty(), "written records do not read back: " + again.error);
  fuzz::Check(again.records == p.records, "written records read back differently");
  return 0;
}
