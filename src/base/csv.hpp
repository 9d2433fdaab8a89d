#pragma once
#include <istream>
#include <string>
#include <vector>

namespace base {

// Comma-separated records with standard quoting: a field may be enclosed in
// double quotes (a doubled quote inside stands for one, line breaks allowed),
// a bare quote inside an unquoted field is an error, blanks are kept, empty
// lines are skipped, "\r\n" counts as "\n".
class CsvReader {
 public:
  explicit CsvReader(std::istream& in) : in_(in) {}

  // Fields every record must have: 0 lets the first record fix it,
  // a negative value accepts any count.
  int fieldsPerRecord = 0;
  // Blanks at the start of a field are dropped (before any opening quote).
  bool trimLeadingSpace = false;

  // The next record and the line it starts on. False at the end of input or
  // on an error; Error() is empty in the first case.
  bool Next(std::vector<std::string>& record);
  int Line() const { return recordLine_; }
  const std::string& Error() const { return error_; }

 private:
  bool readLine(std::string& line);
  bool fail(int line, size_t column, const std::string& what);

  std::istream& in_;
  int line_ = 0;        // lines read so far
  int recordLine_ = 0;  // where the last record started
  std::string error_;
};

// Every record of a text, or the first error.
struct CsvParse {
  std::vector<std::vector<std::string>> records;
  std::string error;
};
CsvParse ReadCsv(const std::string& text, int fieldsPerRecord = 0);

}  // namespace base

namespace base {

// One record for a CSV file with the common quoting: a field is quoted when
// it holds a comma, a quote, CR or LF, starts with white space, or is
// exactly `\.`; quotes inside are doubled. Ends with "\n".
std::string CsvRecord(const std::vector<std::string>& fields);

}  // namespace base
