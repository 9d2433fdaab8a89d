// The project CSV of `discover add project`: every row becomes a node or a
// line-numbered error, and every add request built from a row is JSON.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "commands/discover/add_node.hpp"
#include "commands/discover/add_project.hpp"
#include "base/csv.hpp"
#include "base/json_util.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  base::CsvReader reader(in);
  std::vector<std::string> row;
  if (!reader.Next(row)) return 0;  // the header
  while (reader.Next(row)) {
    std::string error;
    auto r = discover::projectRow(row, reader.Line(), error);
    if (!r) {
      fuzz::Check(error.rfind("record on line " + std::to_string(reader.Line()) + ":", 0) == 0,
                  "error does not name the line: " + error);
      break;
    }
    std::string payload = discover::nodeStrPayload(r->project, r->node);
    base::json sent = base::ParseJson(payload);
    fuzz::Check(!sent.is_discarded(), "add request is not JSON: " + payload);
    if (fuzz::ValidUtf8(r->node.host)) {
      fuzz::Check(sent["nodes"][0]["host"] == r->node.host, "host not sent as read");
    }
  }
  return 0;
}
