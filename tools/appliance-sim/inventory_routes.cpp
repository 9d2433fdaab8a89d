// Projects (waves), their nodes, connection and prerequisite checks,
// discovery, the processes it finds and process probes with their log.
#include <httplib.h>

#include <functional>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string>

#include "appliance-sim/inventory_state.hpp"
#include "appliance-sim/replies.hpp"
#include "appliance-sim/routes.hpp"

namespace sim {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// Keeps projects, nodes, processes and probe actions in InventoryState and walks a node through
// its stages. Adding nodes creates the project; a connection check must succeed before the
// prerequisites check can, and that one before discovery is accepted. Discovery gives a Linux node
// its processes, probe requests log actions against those, and the kvtoolActions call reads the
// log back. Checks and discovery finish within the request although their replies say "started".
// Handlers read and change the state under the Appliance mutex, and requests naming several items
// are checked in full before anything is changed.
constexpr const char* kNodes = "/api/core-engine/v1/nodes/";

// Add requests report failures the way the appliance's add endpoint does.
void refuseAdd(httplib::Response& res, int status, const std::string& message) {
  // Puts the text under error.message, so failures in addNodes must go through here and not
  // through Refuse.
  Reply(res, status, ojson{{"status", false}, {"error", {{"message", message}}}}.dump());
}

ojson nodeView(const InventoryNode& n) {
  ojson j = {{"classification", {{"value", n.classification}}},
             {"_id", n.id},
             {"id", n.id},
             {"alias", n.alias},
             {"host", n.host},
             {"osType", n.osType},
             {"connectionType", n.connectionType},
             {"port", n.port},
             {"username", n.username},
             {"vaultId", n.vaultId},
             {"winrmSchemeIsSecure", n.winrmSchemeIsSecure},
             {"status", n.status},
             {"connectionCheckStatus", n.connectionCheckStatus},
             {"prerequisitesCheckStatus", n.prerequisitesCheckStatus},
             {"createdBy", n.createdBy},
             {"actionId", ""}};
  // The three times are left out, not sent empty, until the matching check or discovery has run.
  if (!n.connectionCheckTime.empty()) j["connectionCheckTime"] = n.connectionCheckTime;
  if (!n.prerequisitesCheckTime.empty()) j["prerequisitesCheckTime"] = n.prerequisitesCheckTime;
  if (!n.discoveryStartTime.empty()) j["discoveryStartTime"] = n.discoveryStartTime;
  return j;
}

// Projects are stored by name alone and outlive their nodes, so a project whose nodes were all
// deleted is still found.
bool hasProject(const InventoryState& st, const std::string& name) {
  return std::find(st.projects.begin(), st.projects.end(), name) != st.projects.end();
}

// Returns a pointer into st.nodes, or null. It holds only under the mutex and until nodes are
// added or erased.
InventoryNode* findNode(InventoryState& st, const std::string& id) {
  for (auto& n : st.nodes) {
    if (n.id == id) return &n;
  }
  return nullptr;
}

// Null is a normal result for a log entry whose node was deleted, because the processes go with
// the node. The pointer is bound to the mutex in the same way as the one from findNode.
InventoryProcess* findProcess(InventoryState& st, const std::string& id) {
  for (auto& p : st.processes) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

// A member that must be present with the given JSON type.
void addNodes(Appliance& a, const httplib::Request& req, httplib::Response& res) {
  // Works in two passes: every item is checked and built into `added` without the lock, then all
  // are stored under it. With three nodes of which the last is bad, none is stored and the project
  // is not created either.
  json body = json::parse(req.body, nullptr, false);
  if (!body.is_object() || !HasMember(body, "applicationName", json::value_t::string) ||
      body["applicationName"].get<std::string>().empty()) {
    return refuseAdd(res, 400, "applicationName is required");
  }
  if (!HasMember(body, "nodes", json::value_t::array) || body["nodes"].empty()) {
    return refuseAdd(res, 400, "nodes must be a non-empty list");
  }
  const std::string project = body["applicationName"];
  std::vector<InventoryNode> added;
  for (const auto& item : body["nodes"]) {
    if (!item.is_object()) return refuseAdd(res, 400, "every node must be an object");
    // All six must be present as strings, even where an empty value is allowed, as for username.
    // The tests for empty values come after the copy below.
    for (const char* key : {"alias", "connectionType", "host", "osType", "username", "vaultId"}) {
      if (!HasMember(item, key, json::value_t::string)) return refuseAdd(res, 400, std::string(key) + " must be a text");
    }
    if (!HasMember(item, "port", json::value_t::number_integer)) return refuseAdd(res, 400, "port must be an integer");
    if (!HasMember(item, "winrmSchemeIsSecure", json::value_t::boolean)) {
      return refuseAdd(res, 400, "winrmSchemeIsSecure must be a boolean");
    }
    InventoryNode n;
    n.project = project;
    n.alias = item["alias"];
    n.host = item["host"];
    n.osType = item["osType"];
    n.connectionType = item["connectionType"];
    n.username = item["username"];
    n.vaultId = item["vaultId"];
    n.port = item["port"];
    n.winrmSchemeIsSecure = item["winrmSchemeIsSecure"];
    if (n.alias.empty() || n.host.empty() || n.osType.empty()) {
      return refuseAdd(res, 400, "alias, host and osType must not be empty");
    }
    // Only ssh and basic need a vault; other connection types may send an empty vaultId.
    if ((n.connectionType == "ssh" || n.connectionType == "basic") && n.vaultId.empty()) {
      return refuseAdd(res, 400, "A vault is required for connection type " + n.connectionType);
    }
    added.push_back(std::move(n));
  }
  std::lock_guard<std::mutex> lock(a.mutex());
  auto& st = a.State<InventoryState>();
  // A project comes into being with its first nodes; later adds under the same name join it.
  if (!hasProject(st, project)) st.projects.push_back(project);
  ojson data = ojson::array();
  for (auto& n : added) {
    n.id = a.NewId();
    n.createdBy = a.options().user;
    // The id and alias are read before the node is moved from on the next line. Moving the
    // elements does not change the size of `added`, so the count in the reply stays right.
    data.push_back({{"_id", n.id}, {"alias", n.alias}});
    st.nodes.push_back(std::move(n));
  }
  Reply(res, 200,
        ojson{{"status", true}, {"message", std::to_string(added.size()) + " node(s) added to " + project}, {"data", data}}
            .dump());
}

// Check and discovery requests name their nodes by id; each must exist and
// belong to the service's OS family. Returns the nodes, or answers itself.
std::vector<InventoryNode*> requestedNodes(InventoryState& st, const json& ids, const std::string& os,
                                           httplib::Response& res, const char* member) {
  // An empty result means the reply has been written, because an empty id list is itself refused;
  // callers just return. The pointers need the caller's lock to stay held. An id given twice comes
  // back twice.
  std::vector<InventoryNode*> out;
  if (!ids.is_array() || ids.empty()) {
    Refuse(res, 400, std::string(member) + " must be a non-empty list of node ids");
    return {};
  }
  for (const auto& id : ids) {
    if (!id.is_string()) {
      Refuse(res, 400, std::string(member) + " must hold node ids");
      return {};
    }
    InventoryNode* n = findNode(st, id.get<std::string>());
    if (n == nullptr) {
      Refuse(res, 404, "Node " + id.get<std::string>() + " not found");
      return {};
    }
    // Only the node's side goes through Lower, so `os` must be passed in lower case. A node stored
    // as "Linux" then matches "linux".
    if (Lower(n->osType) != os) {
      Refuse(res, 400, "Node " + n->alias + " is not a " + os + " node");
      return {};
    }
    out.push_back(n);
  }
  return out;
}

void registerChecks(Appliance& a, const std::string& os) {
  // The OS name is part of the path and also limits which nodes are accepted, so a Windows node
  // sent to the Linux service gets a 400. Handlers copy `os` because they outlive this call.
  const std::string base = "/api/discover-service-" + os + "/discover";
  // Both checks finish at once: each node's verdict is set by `judge`.
  auto check = [&a, os](const std::string& path, const std::string& started,
                        std::function<void(InventoryState&, InventoryNode&)> judge) {
    a.Post(path, [&a, os, started, judge](const httplib::Request& req, httplib::Response& res) {
      json body = json::parse(req.body, nullptr, false);
      std::lock_guard<std::mutex> lock(a.mutex());
      auto& st = a.State<InventoryState>();
      // value() throws when called on something that is not an object, so such a body is turned
      // into null here, and requestedNodes refuses it with a 400.
      auto nodes = requestedNodes(st, body.is_object() ? body.value("nodeIds", json()) : json(), os, res, "nodeIds");
      if (nodes.empty()) return;
      for (auto* n : nodes) judge(st, *n);
      Reply(res, 200, R"({"status":true,"message":")" + started + R"("})");
    });
  };
  check(base + "/common/checkConnection", "Connection check started", [](InventoryState& st, InventoryNode& n) {
    // The verdict depends only on whether the host is in unreachableHosts, so a test can change
    // the set and check again to flip it.
    n.connectionCheckStatus = st.unreachableHosts.count(n.host) ? "failed" : "success";
    n.connectionCheckTime = NowIso();
  });
  check(base + "/common/preRequisiteCheck", "Prerequisites check started", [](InventoryState& st, InventoryNode& n) {
    // Needs both an earlier successful connection check and a host that is reachable now. If a
    // host becomes unreachable after its connection check passed, this check fails while
    // connectionCheckStatus still says "success".
    bool ok = n.connectionCheckStatus == "success" && !st.unreachableHosts.count(n.host);
    n.prerequisitesCheckStatus = ok ? "success" : "failed";
    n.prerequisitesCheckTime = NowIso();
  });
  a.Post(base, [&a, os](const httplib::Request& req, httplib::Response& res) {
    json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !HasMember(body, "forcePhase1Discovery", json::value_t::boolean)) {
      return Refuse(res, 400, "forcePhase1Discovery must be a boolean");
    }
    std::lock_guard<std::mutex> lock(a.mutex());
    auto& st = a.State<InventoryState>();
    auto nodes = requestedNodes(st, body.value("nodes", json()), os, res, "nodes");
    if (nodes.empty()) return;
    // A separate loop, so that one node without a passed check refuses the whole request before
    // any node is marked completed.
    for (auto* n : nodes) {
      if (n->prerequisitesCheckStatus != "success") {
        return Refuse(res, 409, "Prerequisites check has not passed for node " + n->alias);
      }
    }
    for (auto* n : nodes) {
      n->status = "completed";
      n->discoveryStartTime = NowIso();
      // Keeps a repeated discovery from adding the same processes again, so their ids stay valid
      // for probe requests. It also covers a node listed twice in one request, since the second
      // pass finds what the first one added.
      bool known = std::any_of(st.processes.begin(), st.processes.end(),
                               [&](const InventoryProcess& p) { return p.nodeId == n->id; });
      if (os == "linux" && !known) {
        // Only the first entry spells out the pair type; the others convert to it. Current and old
        // pid start out equal. Windows nodes reach "completed" without any processes.
        for (auto [name, pid] : {std::pair<const char*, int64_t>{"sshd", 812}, {"java", 2214}, {"nginx", 1377}}) {
          st.processes.push_back({a.NewId(), n->id, name, pid, pid});
        }
      }
    }
    Reply(res, 200,
          ojson{{"status", true}, {"message", "Discovery started for " + std::to_string(nodes.size()) + " node(s)"}}
              .dump());
  });
}

// Attach and detach requests: one entry per process, each naming its node
// and process record.
void registerProbe(Appliance& a, const std::string& path, const char* member, const char* action) {
  // `member` is the name of the list in the body, which differs between attach and detach. Both it
  // and `action` are kept as pointers, so callers must pass string literals.
  a.Post(path, [&a, member, action](const httplib::Request& req, httplib::Response& res) {
    json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !HasMember(body, member, json::value_t::array) || body[member].empty()) {
      return Refuse(res, 400, std::string(member) + " must be a non-empty list");
    }
    std::lock_guard<std::mutex> lock(a.mutex());
    auto& st = a.State<InventoryState>();
    std::vector<InventoryProcess*> targets;
    for (size_t i = 0; i < body[member].size(); ++i) {
      const json& e = body[member][i];
      // Prefix that tells the client which entry is wrong: for the second one the message reads
      // "processes[1].nodeId is required".
      std::string at = std::string(member) + "[" + std::to_string(i) + "].";
      if (!e.is_object() || !HasMember(e, "nodeId", json::value_t::string)) return Refuse(res, 400, at + "nodeId is required");
      if (!HasMember(e, "processId", json::value_t::string)) return Refuse(res, 400, at + "processId is required");
      if (findNode(st, e["nodeId"]) == nullptr) return Refuse(res, 404, "Node " + e["nodeId"].get<std::string>() + " not found");
      InventoryProcess* p = findProcess(st, e["processId"]);
      // Both ids may exist and still not belong together; the process must have been found on the
      // node named in the same entry.
      if (p == nullptr || p->nodeId != e["nodeId"]) return Refuse(res, 404, "Process not found on this node");
      targets.push_back(p);
    }
    // Reached only when every entry is valid, so a refused request leaves no log lines. A request
    // adds log entries and nothing else; the process record does not change. Attaching to java
    // logs "Probe attached to java (pid 2214)".
    for (auto* p : targets) {
      std::string verb = std::string(action) == "attach" ? "Probe attached to " : "Probe detached from ";
      st.actions.push_back({a.NewId(), p->nodeId, p->id, p->pid, action, "success",
                            verb + p->name + " (pid " + std::to_string(p->pid) + ")", NowIso()});
    }
    Reply(res, 200,
          ojson{{"status", true}, {"message", std::string(action) + " requested for " + std::to_string(targets.size()) + " process(es)"}}
              .dump());
  });
}

}  // namespace

// The handlers capture `a` by reference, so it has to live as long as they can be called.
void RegisterInventoryRoutes(Appliance& a) {
  const std::string nodes = kNodes;

  a.Get(nodes + "waves", [&a](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(a.mutex());
    auto& st = a.State<InventoryState>();
    ojson data = ojson::array();
    // Starts from the projects and not the nodes, so one without nodes is still listed with zero
    // counts. nodeCount includes every OS type: with osType values linux, Linux and aix it is 3,
    // while linux is 2 and windows 0.
    for (const auto& project : st.projects) {
      int64_t count = 0, linux = 0, windows = 0;
      for (const auto& n : st.nodes) {
        if (n.project != project) continue;
        ++count;
        if (Lower(n.osType) == "linux") ++linux;
        if (Lower(n.osType) == "windows") ++windows;
      }
      data.push_back({{"name", project}, {"nodeCount", count}, {"hostCount", {{"linux", linux}, {"windows", windows}}}});
    }
    Reply(res, 200, ojson{{"status", true}, {"data", data}}.dump());
  });

  a.Post(nodes + "addNodesByApplicationName",
         [&a](const httplib::Request& req, httplib::Response& res) { addNodes(a, req, res); });

  a.Get(nodes + "([^/]+)/hosts", [&a](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(a.mutex());
    auto& st = a.State<InventoryState>();
    // The pattern takes exactly one path segment, so the project name ends at the next slash.
    const std::string project = req.matches[1];
    if (!hasProject(st, project)) return Refuse(res, 404, "Project " + project + " not found");
    ojson data = ojson::array();
    int64_t linux = 0, windows = 0;
    for (const auto& n : st.nodes) {
      if (n.project != project) continue;
      data.push_back(nodeView(n));
      if (Lower(n.osType) == "linux") ++linux;
      if (Lower(n.osType) == "windows") ++windows;
    }
    // Each element is itself an object, so the outer braces make a list of two and not an object.
    ojson counts = {{{"label", "linux"}, {"count", linux}}, {{"label", "windows"}, {"count", windows}}};
    Reply(res, 200, ojson{{"status", true}, {"data", data}, {"cumulativeCount", counts}}.dump());
  });

  a.Get(nodes + "([^/]+)/process", [&a](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(a.mutex());
    auto& st = a.State<InventoryState>();
    const std::string project = req.matches[1];
    if (!hasProject(st, project)) return Refuse(res, 404, "Project " + project + " not found");
    ojson data = ojson::array();
    for (const auto& p : st.processes) {
      // A process stores only its node's id, so the project is reached through the node.
      InventoryNode* n = findNode(st, p.nodeId);
      if (n == nullptr || n->project != project) continue;
      data.push_back({{"nodeId", p.nodeId}, {"name", p.name}, {"pid", p.pid}, {"oldPid", p.oldPid}, {"id", p.id}});
    }
    Reply(res, 200, ojson{{"status", true}, {"data", data}}.dump());
  });

  a.Post(nodes + "([^/]+)/delete", [&a](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(a.mutex());
    auto& st = a.State<InventoryState>();
    const std::string id = req.matches[1];
    auto it = std::find_if(st.nodes.begin(), st.nodes.end(), [&](const InventoryNode& n) { return n.id == id; });
    if (it == st.nodes.end()) {
      // Answered with Reply and not Refuse because this reply carries the text under both
      // "message" and "msg".
      return Reply(res, 404, R"({"status":false,"message":"Node not found","msg":"Node not found"})");
    }
    st.nodes.erase(it);
    // Removes the node's processes too, or they would stay behind with a node id that no longer
    // exists. Its logged actions stay in st.actions, but the kvtoolActions handler skips them once
    // their process is gone. `id` is a copy, so it is still usable after the erase.
    std::erase_if(st.processes, [&](const InventoryProcess& p) { return p.nodeId == id; });
    Reply(res, 200, R"({"status":true,"message":"Node deleted successfully"})");
  });

  registerChecks(a, "linux");
  registerChecks(a, "windows");
  // Probes are offered for Linux only. Attach lists its entries under "processes", detach under
  // "nodes", though the entries have the same shape.
  registerProbe(a, "/api/discover-service-linux/discover/phase2/attachProbes", "processes", "attach");
  registerProbe(a, "/api/discover-service-linux/discover/phase2/detachProbes", "nodes", "detach");

  a.Get("/api/discover-service-linux/kvtoolActions/([^/]+)/([^/]+)",
        [&a](const httplib::Request& req, httplib::Response& res) {
          const std::string nodeId = req.matches[1];
          const std::string pidText = req.matches[2];
          int64_t pid = 0;
          auto [end, ec] = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid);
          // The whole segment must be a non-negative number that fits in 64 bits. "2214" passes;
          // "22x" stops before the end, "-5" would parse and so is tested for by its sign, and too
          // many digits set `ec`.
          if (pidText.empty() || pidText[0] == '-' || ec != std::errc() || end != pidText.data() + pidText.size()) {
            return Refuse(res, 400, "pid must be a number");
          }
          std::lock_guard<std::mutex> lock(a.mutex());
          auto& st = a.State<InventoryState>();
          ojson list = ojson::array();
          for (auto it = st.actions.rbegin(); it != st.actions.rend(); ++it) {  // newest first
            InventoryProcess* p = findProcess(st, it->processId);
            // The pid in the path is matched against the process's oldPid, while the entry reports
            // the pid recorded when the action was logged. Unknown nodes or pids match nothing and
            // give an empty list with status 200.
            if (it->nodeId != nodeId || p == nullptr || p->oldPid != pid) continue;
            list.push_back({{"_id", it->id},
                            {"nodeId", it->nodeId},
                            {"data",
                             {{"timestamp", it->createdAt},
                              {"pid", it->pid},
                              {"logMessage", it->message},
                              {"action", it->action},
                              {"status", it->status},
                              {"level", "info"}}},
                            {"createdAt", it->createdAt},
                            {"updatedAt", it->createdAt},
                            {"__v", 0}});
          }
          Reply(res, 200, ojson{{"action", list}, {"count", list.size()}}.dump());
        });
}

}  // namespace sim
