/*
 * Reads comma-separated records from a stream and writes single records back as text. The reader
 * pulls in one line at a time with its ending normalised to "\n", and fetches more only while a
 * quoted field is open. The first error is stored and ends the reading for good, so a caller loops
 * until Next returns false and then looks at Error().
 */
#include "base/csv.hpp"

#include <cstdint>
#include <sstream>

namespace base {

bool CsvReader::readLine(std::string& line) {
  if (!std::getline(in_, line)) return false;
  ++line_;
  // getline drops the newline; eof here means the last line had none, so none is put back.
  if (!in_.eof()) line += '\n';
  // "\r\n" ends a line like "\n"; a lone "\r" at the very end too.
  if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n') {
    line.erase(line.size() - 2, 1);
  } else if (!line.empty() && line.back() == '\r' && in_.eof()) {
    line.back() = '\n';
  }
  return true;
}

// Returns false so that callers can return its result directly. Columns are byte positions counted
// from 1.
bool CsvReader::fail(int line, size_t column, const std::string& what) {
  if (line != recordLine_) {
    error_ = "record on line " + std::to_string(recordLine_) + "; parse error on line " +
             std::to_string(line) + ", column " + std::to_string(column) + ": " + what;
  } else {
    error_ = "parse error on line " + std::to_string(line) + ", column " + std::to_string(column) +
             ": " + what;
  }
  return false;
}

bool CsvReader::Next(std::vector<std::string>& record) {
  record.clear();
  if (!error_.empty()) return false;
  std::string line;
  do {
    if (!readLine(line)) {
      if (in_.bad()) error_ = "read error on line " + std::to_string(line_ + 1);
      return false;
    }
  } while (line == "\n");  // empty lines are skipped
  recordLine_ = line_;
  // The scans below rely on this closing '\n': it stops the blank skipping and guarantees that
  // find_first_of finds something.
  if (line.back() != '\n') line += '\n';

  size_t pos = 0;
  for (;;) {
    std::string field;
    if (trimLeadingSpace) {
      while (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '\v' || line[pos] == '\f' || line[pos] == '\r') ++pos;
    }
    if (line[pos] != '"') {
      size_t end = line.find_first_of(",\n", pos);
      field = line.substr(pos, end - pos);
      // In a"b the quote is at index 1, reported as column 2.
      if (size_t q = field.find('"'); q != std::string::npos) {
        return fail(line_, pos + q + 1, "bare \" in non-quoted field");
      }
      record.push_back(std::move(field));
      if (line[end] == '\n') break;
      pos = end + 1;
      continue;
    }
    // Quoted field, possibly over several lines.
    ++pos;
    for (;;) {
      size_t q = line.find('"', pos);
      if (q == std::string::npos) {
        field += line.substr(pos);
        std::string more;
        // Reading into a separate string keeps the old line, whose length gives the error column
        // at the end of input.
        if (!readLine(more)) {
          return fail(line_, line.size(), "extraneous or missing \" in quoted-field");
        }
        if (more.back() != '\n') more += '\n';
        line = std::move(more);
        pos = 0;
        continue;
      }
      field += line.substr(pos, q - pos);
      // A doubled quote stands for one and the field goes on; a comma or line end closes it,
      // leaving pos on that character for the check after the loop.
      char after = q + 1 < line.size() ? line[q + 1] : '\n';
      if (after == '"') {
        field += '"';
        pos = q + 2;
      } else if (after == ',' || after == '\n') {
        pos = q + 1;
        break;
      } else {
        return fail(line_, q + 2, "extraneous or missing \" in quoted-field");
      }
    }
    record.push_back(std::move(field));
    if (line[pos] == '\n') break;
    ++pos;
  }

  // The first record's count is stored in the public member and binds every later record.
  if (fieldsPerRecord == 0) {
    fieldsPerRecord = static_cast<int>(record.size());
  } else if (fieldsPerRecord > 0 && static_cast<int>(record.size()) != fieldsPerRecord) {
    error_ = "record on line " + std::to_string(recordLine_) + ": wrong number of fields";
    return false;
  }
  return true;
}

// Records read before an error are kept, so a caller must check error even when records is not
// empty.
CsvParse ReadCsv(const std::string& text, int fieldsPerRecord) {
  std::istringstream in(text);
  CsvReader reader(in);
  reader.fieldsPerRecord = fieldsPerRecord;
  CsvParse out;
  std::vector<std::string> record;
  while (reader.Next(record)) out.records.push_back(record);
  out.error = reader.Error();
  return out;
}

}  // namespace base

namespace base {

namespace {

// Whether the text starts with a white-space character (Unicode's list).
bool startsWithSpace(const std::string& s) {
  if (s.empty()) return false;
  auto c = static_cast<unsigned char>(s[0]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return true;
  if (c < 0x80) return false;
  uint32_t cp = 0;
  size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  if (n == 0 || s.size() < n) return false;
  // Keeps the payload bits of the UTF-8 lead byte. For E3 80 80, n is 3 and the mask 0x0F, leaving
  // 3; two shifts by six give 0x3000, a white-space character.
  cp = c & (0xFF >> (n + 1));
  for (size_t i = 1; i < n; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
         cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

bool needsQuotes(const std::string& f) {
  if (f.empty()) return false;
  if (f == "\\.") return true;
  if (f.find_first_of(",\"\r\n") != std::string::npos) return true;
  return startsWithSpace(f);
}

}  // namespace

std::string CsvRecord(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    const std::string& f = fields[i];
    if (!needsQuotes(f)) {
      out += f;
      continue;
    }
    out += '"';
    for (char c : f) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += '\n';
  return out;
}

}  // namespace base
