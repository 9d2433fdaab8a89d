// Lenient record decoding of appliance answers and session files, and the
// listings built from what decoded: never a crash or an exception, and what
// the listings print in JSON is JSON again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "commands/discover/records.hpp"
#include "commands/smoketest/records.hpp"
#include "commands/utils/about.hpp"
#include "commands/vaults/lookups.hpp"
#include "base/json_pretty.hpp"
#include "base/json_reader.hpp"
#include "base/json_util.hpp"
#include "appliance_api/session.hpp"
#include "base/table.hpp"
#include "base/time_format.hpp"
#include "fuzz_support.hpp"

// Feeds the same bytes to one decoder after another, so one input exercises them all. Some calls
// discard their result: they are here to show that they return without a crash or an exception.
// Where a result can be cross-checked, fuzz::Check aborts on a mismatch.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  const base::json doc = base::ParseJson(body);

  // Lists as `discover get nodes` and `discover get projects` show them.
  discover::NodeList nodes = discover::DecodeNodeList(body);
  // Collects the encoded nodes and, further down, the encoded waves, so a single re-indent check
  // covers both listings.
  base::ordered_json out = base::ordered_json::array();
  std::vector<std::vector<std::string>> rows;
  for (const auto& n : nodes.nodes()) {
    out.push_back(discover::EncodeNode(n));
    rows.push_back({n.alias, n.host, n.connectionCheckStatus, n.prerequisitesCheckStatus, n.status,
                    base::FormatDateTimeZone(n.discoveryStartTime)});
    base::FormatClock(n.connectionCheckTime);
  }
  base::RenderTable({"Alias", "Host", "Connection", "Prerequisites", "Status", "Start Time"}, rows);

  // The listings reuse one node for a whole list. Every node they hand on
  // must be the node its item decodes to alone, whatever came before it.
  std::vector<discover::Node> alone;
  // A body may repeat the "data" member. This remembers whether the last one was an array, and
  // `alone` holds the items of the latest array, so for {"data":[1],"data":[2,3]} the expected
  // count is 2.
  bool lastDataIsList = false;
  {
    base::JsonReader r(body);
    std::string_view key;
    if (r.BeginObject()) {
      while (r.Member(key)) {
        if (key != "data") {
          // The value has to be consumed even when it is of no interest, or the reader would not
          // stand at the next member.
          r.Skip();
          continue;
        }
        lastDataIsList = r.BeginArray();
        if (!lastDataIsList) {
          r.Skip();
          continue;
        }
        alone.clear();
        while (r.Element()) {
          // Wraps the item's raw text in a list of its own, so {"alias":"a"} is decoded as
          // {"data":[{"alias":"a"}]} with no earlier item to leave values behind. An item that
          // yields no node is stored as a default one, which keeps the indexes of `alone` in step
          // with the items.
          discover::NodeList one = discover::DecodeNodeList("{\"data\":[" + std::string(r.SkipRaw()) + "]}");
          alone.push_back(one.nodes().empty() ? discover::Node{} : one.nodes().front());
        }
      }
    }
    // A body that does not read cleanly to its end gives no reliable expectation, so the
    // comparisons below are skipped for it.
    if (!r.Finish()) lastDataIsList = false;
  }
  // Nodes are compared through their JSON encoding, so a difference counts when it shows in what
  // EncodeNode writes.
  auto same = [](const discover::Node& a, const discover::Node& b) {
    return base::EncodeJson(discover::EncodeNode(a)) == base::EncodeJson(discover::EncodeNode(b));
  };
  if (lastDataIsList) {
    // Must come before the loop: Check aborts on unequal sizes, which keeps the index into
    // nodes.nodes() in range.
    fuzz::Check(nodes.nodes().size() == alone.size(), "node list has another number of nodes");
    for (size_t i = 0; i < alone.size(); ++i) {
      fuzz::Check(same(nodes.nodes()[i], alone[i]), "listed node differs from its item read alone at " + std::to_string(i));
    }
    discover::NodeList head;
    std::vector<discover::Node> table, streamed;
    // The first callback empties the table, so rows gathered from an earlier list can be dropped.
    // The second stores a copy, because the named parameter `n` is an lvalue.
    discover::ReadNodeList(body, head, [&] { table.clear(); }, [&](discover::Node&& n) { table.push_back(n); }, true);
    fuzz::Check(table.size() == alone.size(), "node table has another number of nodes");
    for (size_t i = 0; i < table.size() && i < alone.size(); ++i) {
      const auto& t = table[i];
      const auto& w = alone[i];
      // Compares just the six values that the table rows above are made of, with the start time in
      // its printed form.
      fuzz::Check(t.alias == w.alias && t.host == w.host && t.status == w.status &&
                      t.connectionCheckStatus == w.connectionCheckStatus &&
                      t.prerequisitesCheckStatus == w.prerequisitesCheckStatus &&
                      base::FormatDateTimeZone(t.discoveryStartTime) == base::FormatDateTimeZone(w.discoveryStartTime),
                  "node table row differs from its item read alone at " + std::to_string(i));
    }
    discover::StreamNodeList(body, head, [&](discover::Node&& n) { streamed.push_back(n); });
    fuzz::Check(streamed.size() == alone.size(), "streamed node list has another number of nodes");
    for (size_t i = 0; i < streamed.size() && i < alone.size(); ++i) {
      fuzz::Check(same(streamed[i], alone[i]), "streamed node differs from its item read alone at " + std::to_string(i));
    }
  }
  discover::WaveList waves = discover::DecodeWaveList(body);
  if (waves.data) {
    for (const auto& w : *waves.data) out.push_back(discover::EncodeWave(w));
  }
  std::string encoded = base::EncodeJson(out);
  fuzz::Check(base::Prettyprint(encoded).ok(), "listing JSON does not re-indent: " + encoded);
  discover::DecodeProcessList(body);
  discover::DecodeStatusResponse(body);

  // Vault pages and the single Kerberos vault.
  vaults::GetGenericVaults generic;
  vaults::PasswordVaults passwords;
  vaults::AWSVaults aws;
  base::DecodeStrictRecord(doc, generic);
  base::DecodeStrictRecord(doc, passwords);
  base::DecodeStrictRecord(doc, aws);
  vaults::AllVaultsFrom(body);
  // Looks up a fixed name in whatever the strict decoding left in `generic`, including nothing at
  // all.
  vaults::ResolveIdByNameOrId(generic, "x");
  vaults::KerberosVaultDetail kerberos;
  vaults::DecodeKerberosVault(body, kerberos);

  // The smoke test's records and the session file.
  smoketest::decodeVaultList(body);
  smoketest::decodeWaves(body);
  smoketest::decodeHosts(body);
  appliance_api::Headers session = appliance_api::DecodeHeaders(body);
  // The second argument is a constant and not the clock, so an input behaves the same on every
  // run.
  utils::SessionLine(session, 1765000000000);

  // Times arrive as text members.
  if (auto t = base::ParseRFC3339(body)) {
    auto again = base::ParseRFC3339(base::FormatRFC3339(*t));
    fuzz::Check(again.has_value(), "formatted time does not parse: " + base::FormatRFC3339(*t));
  }
  return 0;
}
