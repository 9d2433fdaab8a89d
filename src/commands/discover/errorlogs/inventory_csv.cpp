#include "commands/discover/errorlogs/inventory_csv.hpp"

#include <map>
#include <sstream>

#include "commands/discover/errorlogs/text.hpp"
#include "base/csv.hpp"
#include "base/files.hpp"
#include "base/format.hpp"
#include "base/strings.hpp"

namespace discover::errorlogs {

std::string normalizeInvOS(const std::string& os) {
  std::string v = base::Lower(base::TrimSpace(os));
  if (v == "l" || v == "lin" || v == "linux" || v == "unix") return "linux";
  if (v == "w" || v == "win" || v == "windows") return "windows";
  return v;
}

namespace {

// A decimal port; empty or not a number gives 0.
int64_t parsePort(const std::string& text) {
  if (text.empty()) return 0;
  size_t i = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return 0;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    // Checked before the multiplication so that v * 10 + 9 cannot overflow. The limit works out as
    // 922337203685477579; a larger v followed by another digit makes the whole text count as 0.
    if (v > (INT64_MAX - 9) / 10) return 0;
    v = v * 10 + (text[i] - '0');
  }
  return negative ? -v : v;
}

}  // namespace

inventoryRead readInventoryCSV(const std::string& path) {
  base::FileRead file = base::ReadWholeFile(path);
  if (!file.error.empty()) return {{}, "could not open inventory " + base::Quote(path) + ": " + file.error};

  std::istringstream in(file.content);
  base::CsvReader reader(in);
  reader.fieldsPerRecord = -1;
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  while (reader.Next(record)) records.push_back(record);
  if (!reader.Error().empty()) {
    return {{}, "could not parse inventory " + base::Quote(path) + ": " + reader.Error()};
  }
  if (records.empty()) return {{}, "inventory " + base::Quote(path) + " is empty"};

  std::map<std::string, size_t> column;  // a repeated name keeps its later position
  for (size_t i = 0; i < records[0].size(); ++i) column[base::Lower(base::TrimSpace(records[0][i]))] = i;
  if (!column.count("os")) return {{}, "inventory " + base::Quote(path) + " missing required column 'os'"};
  if (!column.count("host")) return {{}, "inventory " + base::Quote(path) + " missing required column 'host'"};

  inventoryRead out;
  for (size_t r = 1; r < records.size(); ++r) {
    const auto& row = records[r];
    auto field = [&](std::initializer_list<const char*> names) -> std::string {
      for (const char* name : names) {
        auto it = column.find(name);
        if (it != column.end() && it->second < row.size()) return base::TrimSpace(row[it->second]);
      }
      return "";
    };
    target t;
    t.osType = normalizeInvOS(field({"os", "ostype"}));
    t.host = field({"host", "ip", "address"});
    if (t.host.empty() && t.osType.empty()) continue;
    t.port = parsePort(field({"port"}));
    t.username = field({"username", "user"});
    t.vault = field({"vaultname", "vault"});
    t.vaultID = field({"vaultid", "vault_id"});
    t.alias = field({"alias", "hostname"});
    out.targets.push_back(std::move(t));
  }
  return out;
}

}  // namespace discover::errorlogs
