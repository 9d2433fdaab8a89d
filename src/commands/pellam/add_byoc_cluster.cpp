// `pellam addBYOCCluster`: the service probes the kubeconfig first; only a
// reachable cluster is registered, with the version the probe found.
#include <cstring>

#include "commands/pellam/add_byoc_cluster.hpp"
#include "commands/pellam/records.hpp"
#include "base/base64.hpp"
#include "appliance_api/appliance_client.hpp"
#include "base/json_pretty.hpp"
#include "base/console.hpp"
#include "base/files.hpp"
#include "appliance_api/session.hpp"
#include "base/json_record.hpp"

namespace pellam {
namespace {

std::string encode(const BYOCCluster& c) {
  base::ordered_json body;
  body["cluster"] = base::EncodeRecord(c);
  return base::EncodeJson(body);
}

bool isBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

// Reads groups of four characters, skipping line breaks even inside a group. Empty text passes, as
// does "QQ==". "QQ=A" gives byte 3, because only "=" may follow padding within a group.
std::string base64Error(const std::string& text) {
  auto bad = [](size_t at) { return "illegal base64 data at input byte " + std::to_string(at); };
  size_t i = 0;
  while (true) {
    // Remembers where the group began, since a group cut short is reported there and not at the
    // end of the text: "QUJDQQ" gives byte 4.
    size_t quantumStart = std::string::npos;
    int got = 0, pad = 0;
    while (got < 4) {
      while (i < text.size() && (text[i] == '\r' || text[i] == '\n')) ++i;
      if (i == text.size()) break;
      if (quantumStart == std::string::npos) quantumStart = i;
      char c = text[i];
      if (c == '=') {
        // Padding can stand only in the third or fourth place of a group, so "Q===" fails at byte
        // 1.
        if (got < 2) return bad(i);
        ++pad;
      } else if (!isBase64Char(c) || pad > 0) {
        return bad(i);
      }
      ++got;
      ++i;
    }
    if (got == 0) return "";
    if (got < 4) return bad(quantumStart);
    // A padded group must be the last. Only line breaks may follow it, so "QQ==QQ==" fails at byte
    // 4.
    if (pad > 0) {
      while (i < text.size() && (text[i] == '\r' || text[i] == '\n')) ++i;
      return i == text.size() ? "" : bad(i);
    }
  }
}

cli::Result addBYOCCluster(cli::Context& ctx) {
  std::string kubeConfig = base::ReadWholeFile(ctx.String("clusterConfig")).content;
  appliance_api::Headers session = appliance_api::RequireSession();
  const appliance_api::ApplianceClient api(session);

  BYOCCluster probe{"from-kvctl", "from kvctl", "gke", kubeConfig, "kvctl", "invalid", "", ""};
  base::json status =
      base::ParseJson(base::PrettyOrEmpty(appliance_api::BodyOrAbort(api.Post(appliance_api::kAddByocCluster, encode(probe)))));
  const base::Record reply(status);
  if (reply.Text("clusterStatus") != "reachable") return cli::Ok();

  const std::string details = reply.Text("clusterDetails");
  std::string decoded;
  if (std::string err = base64Error(details); !err.empty()) {
    base::Err("Error in jsonPayload:  " + err + "\n");
  } else {
    decoded = base::Base64Decode(details);
  }
  std::string k8sVersion = base::Record(base::ParseJson(decoded)).Text("k8sVersion");

  BYOCCluster cluster{ctx.String("clusterName"), ctx.String("clusterDescription"), ctx.String("clusterType"),
                      kubeConfig, "kvctl", "valid", details, k8sVersion};
  const appliance_api::HttpResponse response = api.Post(appliance_api::kAddByocCluster, encode(cluster));
  base::Err(base::PrettyOrEmpty(appliance_api::BodyOrAbort(response)) + "\n");
  return appliance_api::Refused(response) ? cli::Reported() : cli::Ok();
}

extern const cli::CommandSpec kAddBYOCCluster{
    .name = "addBYOCCluster",
    .usage = "Add new BYOC Cluster",
    .flags = {cli::Flag::Text("clusterName", "Enter name Cluster Name"),
              cli::Flag::Text("clusterDescription", "Enter Cluster Description"),
              cli::Flag::Text("clusterType", "Enter Cluster Orchestration Engine - examples: gke, eks, aks"),
              cli::Flag::Text("clusterConfig", "Path to cluster config file")},
    .action = addBYOCCluster,
};

}  // namespace pellam
