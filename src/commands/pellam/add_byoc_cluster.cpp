// `pellam addBYOCCluster`: the service probes the kubeconfig first; only a
// reachable cluster is registered, with the version the probe found.
#include <cstring>

#include "commands/pellam/add_byoc_cluster.hpp"
#include "commands/pellam/records.hpp"
#include "core/base64.hpp"
#include "core/appliance_client.hpp"
#include "core/json_pretty.hpp"
#include "core/console.hpp"
#include "core/files.hpp"
#include "core/session.hpp"
#include "core/json_record.hpp"

namespace pellam {
namespace {

std::string encode(const BYOCCluster& c) {
  core::ordered_json body;
  body["cluster"] = core::EncodeRecord(c);
  return core::EncodeJson(body);
}

bool isBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

std::string base64Error(const std::string& text) {
  auto bad = [](size_t at) { return "illegal base64 data at input byte " + std::to_string(at); };
  size_t i = 0;
  while (true) {
    size_t quantumStart = std::string::npos;
    int got = 0, pad = 0;
    while (got < 4) {
      while (i < text.size() && (text[i] == '\r' || text[i] == '\n')) ++i;
      if (i == text.size()) break;
      if (quantumStart == std::string::npos) quantumStart = i;
      char c = text[i];
      if (c == '=') {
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
    if (pad > 0) {
      while (i < text.size() && (text[i] == '\r' || text[i] == '\n')) ++i;
      return i == text.size() ? "" : bad(i);
    }
  }
}

cli::Result addBYOCCluster(cli::Context& ctx) {
  std::string kubeConfig = core::ReadWholeFile(ctx.String("clusterConfig")).content;
  core::Headers session = core::RequireSession();
  const core::ApplianceClient api(session);

  BYOCCluster probe{"from-kvctl", "from kvctl", "gke", kubeConfig, "kvctl", "invalid", "", ""};
  core::json status =
      core::ParseJson(core::PrettyOrEmpty(core::BodyOrAbort(api.Post(core::api::kAddByocCluster, encode(probe)))));
  const core::Record reply(status);
  if (reply.Text("clusterStatus") != "reachable") return cli::Ok();

  const std::string details = reply.Text("clusterDetails");
  std::string decoded;
  if (std::string err = base64Error(details); !err.empty()) {
    core::Err("Error in jsonPayload:  " + err + "\n");
  } else {
    decoded = core::Base64Decode(details);
  }
  std::string k8sVersion = core::Record(core::ParseJson(decoded)).Text("k8sVersion");

  BYOCCluster cluster{ctx.String("clusterName"), ctx.String("clusterDescription"), ctx.String("clusterType"),
                      kubeConfig, "kvctl", "valid", details, k8sVersion};
  const core::HttpResponse response = api.Post(core::api::kAddByocCluster, encode(cluster));
  core::Err(core::PrettyOrEmpty(core::BodyOrAbort(response)) + "\n");
  return core::Refused(response) ? cli::Reported() : cli::Ok();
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
