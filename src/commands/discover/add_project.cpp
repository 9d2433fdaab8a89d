#include "commands/discover/add_project.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <fstream>

#include "commands/discover/add_node.hpp"
#include "commands/vaults/lookups.hpp"
#include "appliance_api/appliance_client.hpp"
#include "base/json_pretty.hpp"
#include "base/console.hpp"
#include "base/csv.hpp"
#include "appliance_api/endpoints.hpp"
#include "base/files.hpp"
#include "base/format.hpp"
#include "appliance_api/session.hpp"
#include "base/strings.hpp"

namespace discover {

namespace {

// A decimal integer with an optional sign; anything else is 0.
int64_t portOf(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // One sign at most: "+-22" is no integer.
  if (begin != end && *begin == '+' && begin + 1 != end && begin[1] != '-') ++begin;
  int64_t v = 0;
  auto [ptr, ec] = std::from_chars(begin, end, v);
  // Trailing text ("22x"), a value beyond int64_t and an empty field all end here as 0. A leading
  // minus is accepted, so "-22" gives -22.
  if (ec != std::errc() || ptr != end || begin == end) return 0;
  return v;
}

// Compares names exactly and keeps going after a match, so the last of several vaults with one
// name wins. Without a match the id is empty.
template <class Page>
std::string lastNamed(const Page& page, const std::string& name) {
  std::string id;
  for (const auto& v : page.vaults) {
    if (v.name == name) id = v._id;
  }
  return id;
}

}  // namespace

std::optional<ProjectRow> projectRow(const std::vector<std::string>& row, int line, std::string& error) {
  std::string connectionType = row.size() > 6 ? row[6] : "";
  size_t needed = connectionType == "ssh" || connectionType == "basic" ? 8 : 7;
  if (row.size() < needed) {
    std::string what = needed == 8 ? "a node with connection type " + connectionType + " needs 8 fields"
                                   : "a node needs at least 7 fields";
    error = base::Sprintf("record on line %d: %zu fields, but %s", line, row.size(), what.c_str());
    return std::nullopt;
  }
  ProjectRow r;
  r.project = row[0];
  NodeEntry& n = r.node;
  n.osType = row[1];
  n.osType = base::Lower(n.osType);
  n.winrmSchemeIsSecure = n.osType == "windows";
  n.host = row[2];
  n.alias = row[3];
  n.username = row[4];
  n.port = portOf(row[5]);
  n.connectionType = connectionType;
  if (needed == 8) r.vaultName = row[7];
  return r;
}

cli::Result addNodesFile(cli::Context& ctx) {
  std::string fileName = ctx.String("fileName");
  if (fileName.empty()) {
    base::Out("Invalid usage. Please supply  valid filename\n");
    return cli::Reported();
  }
  appliance_api::Headers session = appliance_api::RequireSession();
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return cli::Fail(base::OsError("open", fileName));

  base::CsvReader reader(in);
  std::vector<std::string> row;
  if (!reader.Next(row)) {  // the header, whatever it holds
    return reader.Error().empty() ? cli::Ok() : cli::Fail(reader.Error());
  }
  // The whole file is read and checked before the first request: a bad row
  // must not leave a half-imported project behind.
  std::vector<ProjectRow> rows;
  while (reader.Next(row)) {
    std::string error;
    std::optional<ProjectRow> r = projectRow(row, reader.Line(), error);
    if (!r) return cli::Fail(error);
    rows.push_back(std::move(*r));
  }
  if (!reader.Error().empty()) return cli::Fail(reader.Error());
  appliance_api::ApplianceClient api(session);
  bool refused = false;
  for (auto& r : rows) {
    if (r.node.connectionType == "ssh") {
      r.node.vaultId = lastNamed(vaults::GetSSHVaults(), r.vaultName);
    } else if (r.node.connectionType == "basic") {
      r.node.vaultId = lastNamed(vaults::GetPasswordVaults(), r.vaultName);
    }
    const appliance_api::HttpResponse response = api.Post(appliance_api::kDiscoverAddNode, nodeStrPayload(r.project, r.node));
    base::Out(base::PrettyOrEmpty(appliance_api::BodyOrAbort(response)));
    refused |= appliance_api::Refused(response);
  }
  return refused ? cli::Reported() : cli::Ok();
}

extern const cli::CommandSpec kAddProject{
    .name = "project",
    .usage = "adds project with the use of host csv",
    .flags = {cli::Flag::Text("fileName", "Pass file name")},
    .action = addNodesFile,
};

}  // namespace discover
