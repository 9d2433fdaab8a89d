// The deployment service: application blueprints and their versions,
// deployments, containers and helm charts, workloads and the clusters
// brought by the customer (probed, then registered).
#include <httplib.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "appliance-sim/deploy_state.hpp"
#include "appliance-sim/routes.hpp"

namespace sim {
namespace {

using ojson = nlohmann::ordered_json;

constexpr const char* kBase = "/api/pellam-service";

// The milliseconds are literal zeros in the format, so the epoch itself would read
// 1970-01-01T00:00:00.000Z. gmtime_r fills a local struct, which keeps handlers on different
// threads from sharing one buffer.
std::string nowIsoWholeSeconds() {
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000Z", &tm);
  return buf;
}

std::string base64(const std::string& bytes) {
  // Four characters for each started group of three bytes, plus one for the terminating NUL that
  // EVP_EncodeBlock writes. Two bytes need 4 + 1 = 5, four bytes need 8 + 1 = 9.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  // The returned length leaves out the NUL, so this cuts it off again.
  out.resize(static_cast<size_t>(n));
  return out;
}

void refuseMsg(httplib::Response& res, int status, const std::string& msg) {
  Reply(res, status, ojson{{"status", false}, {"msg", msg}}.dump());
}

// The object body, or refuses the request and gives null.
ojson objectBody(const httplib::Request& req, httplib::Response& res) {
  // Malformed JSON gives a discarded value instead of an exception; like arrays and plain values
  // it is not an object and is refused.
  auto body = ojson::parse(req.body, nullptr, false);
  if (!body.is_object()) {
    refuseMsg(res, 400, "Request body must be a JSON object");
    // Null cannot be mistaken for a valid body, which is always an object. The answer is already
    // written by then, so callers only test is_null() and return.
    return nullptr;
  }
  return body;
}

// Whether every named member is a string; refuses the request when not.
bool requireTexts(const ojson& obj, std::initializer_list<const char*> keys, const std::string& where,
                  httplib::Response& res) {
  for (const char* k : keys) {
    // contains() has to come first: on a const object, operator[] with a missing key is undefined.
    if (!obj.contains(k) || !obj[k].is_string()) {
      // `where` is the path in front of the key, so "cluster." and "name" give "cluster.name must
      // be a string". Only the first bad member is reported.
      refuseMsg(res, 400, where + k + " must be a string");
      return false;
    }
  }
  return true;
}

// The pointer leads into the state's own list, so it is good only while the caller holds the
// appliance's mutex and the list does not change. The same goes for the three finders below.
SimApplication* findApp(DeployState& st, const std::string& id) {
  for (auto& a : st.applications) {
    if (a.id == id) return &a;
  }
  return nullptr;
}

SimVersion* findVersion(DeployState& st, const std::string& id, SimApplication** app = nullptr) {
  for (auto& a : st.applications) {
    for (auto& v : a.versions) {
      if (v.id != id) continue;
      // Set only on a match; after a failed search the caller's pointer is as it was, so test the
      // result before using it.
      if (app) *app = &a;
      return &v;
    }
  }
  return nullptr;
}

// Searches under every application and version, because the routes name a deployment by its id
// alone.
SimDeployment* findDeployment(DeployState& st, const std::string& id) {
  for (auto& a : st.applications) {
    for (auto& v : a.versions) {
      for (auto& d : v.deployments) {
        if (d.id == id) return &d;
      }
    }
  }
  return nullptr;
}

// Goes one level deeper than findDeployment, down to the containers, and also needs nothing but
// the id.
SimContainer* findContainer(DeployState& st, const std::string& id) {
  for (auto& a : st.applications) {
    for (auto& v : a.versions) {
      for (auto& d : v.deployments) {
        for (auto& c : d.containers) {
          if (c.id == id) return &c;
        }
      }
    }
  }
  return nullptr;
}

// Only the id, the name and the image URL come from the stored container; the rest is fixed. Both
// the listing and the update answer use this view, so they cannot drift apart.
ojson containerView(const SimContainer& c) {
  return {{"_id", c.id},
          {"resourceLimits", {{"cpu", 500}, {"memory", 512}}},
          {"resourceRequests", {{"cpu", 250}, {"memory", 256}}},
          {"imageOS", "linux"},
          {"isDefaultImageModified", false},
          {"isChangeInRuntimeParameters", false},
          {"ports", {8080}},
          {"configMaps", ojson::array()},
          {"secrets", ojson::array()},
          {"persistentVolumeClaims", ojson::array()},
          {"imagePullPolicy", "IfNotPresent"},
          {"metadata", {{"name", c.name}}},
          {"createdBy", "admin"},
          {"imageName", c.name},
          {"imageUrl", c.imageUrl},
          {"__v", 0}};
}

// Reads the cluster list as well as the workload, so the caller must hold the appliance's mutex.
ojson workloadView(const SimWorkload& w, const DeployState& st) {
  // Looked up at the time of the answer. It stays empty when the cluster has since been deleted,
  // and the workload is still listed.
  std::string clusterName;
  for (const auto& c : st.clusters) {
    if (c.id == w.clusterId) clusterName = c.name;
  }
  return {{"_id", w.id},
          {"isNewNameSpaceCreated", false},
          {"environment", w.environment},
          {"status", w.status},
          {"statusMessage", ojson::array()},
          {"name", w.name},
          {"applicationId", w.applicationId},
          {"blueprintId", w.blueprintId},
          {"byocclusterId", w.clusterId},
          {"nameSpace", w.nameSpace},
          {"byocclustername", clusterName},
          {"__v", 0}};
}

// The description a probe finds, as the service encodes it.
std::string clusterDetails(const DeployState& st) {
  // The braces decide the JSON shape: the extra pair around the node makes "nodes" a list with one
  // object, and without it "nodes" would be the object itself. A list of plain strings such as the
  // namespaces becomes an array.
  ojson d = {{"status", "reachable"},
             {"nodes", {{{"name", "node-1"}, {"architecture", "amd64"}, {"kubeletVersion", st.k8sVersion}}}},
             {"k8sVersion", st.k8sVersion},
             {"namespaces", {"default", "kube-system"}},
             {"apiversions", {"v1", "apps/v1"}},
             {"persistentvolumes", ojson::array()},
             {"ingressclasses", {"nginx"}}};
  // The details travel as Base64 of the JSON text, so a client has to decode and then parse them.
  return base64(d.dump());
}

// Handles two requests in one route, told apart by cluster.status: "invalid" only probes the
// cluster, "valid" registers it. The shape of the body is checked before the lock is taken, and
// what depends on stored data after it.
void addCluster(Appliance& a, const httplib::Request& req, httplib::Response& res) {
  ojson body = objectBody(req, res);
  if (body.is_null()) return;
  if (!body.contains("cluster") || !body["cluster"].is_object()) return refuseMsg(res, 400, "cluster is required");
  // A reference into `body`, which therefore has to live until the end of the function.
  const ojson& c = body["cluster"];
  if (!requireTexts(c, {"name", "description", "type", "kubeConfig", "createdBy", "status", "clusterConfig", "k8sVersion"},
                    "cluster.", res)) {
    return;
  }
  const std::string kubeConfig = c["kubeConfig"];
  // Held until the return, so no other request can add the same name between the duplicate check
  // and push_back.
  std::lock_guard<std::mutex> lock(a.mutex());
  auto& st = a.State<DeployState>();
  // Decided from the text alone, no connection is made: the kubeconfig must contain "server:" and
  // none of the entries in unreachableServers, which match anywhere in it.
  bool reachable = kubeConfig.find("server:") != std::string::npos &&
                   std::none_of(st.unreachableServers.begin(), st.unreachableServers.end(),
                                [&](const std::string& s) { return kubeConfig.find(s) != std::string::npos; });
  if (c["status"] == "invalid") {  // a probe: nothing is stored
    if (!reachable) {
      // A failed probe is still HTTP 200; the result is in the body's status and clusterStatus.
      return Reply(res, 200, ojson{{"status", false}, {"clusterStatus", "unreachable"}, {"clusterDetails", ""}}.dump());
    }
    return Reply(res, 200,
                 ojson{{"status", true}, {"clusterStatus", "reachable"}, {"clusterDetails", clusterDetails(st)}}.dump());
  }
  // requireTexts only made sure that status is a string, so other words get this far and are
  // refused here.
  if (c["status"] != "valid") return refuseMsg(res, 400, "cluster.status must be valid or invalid");
  // Registering tests again and does not rely on an earlier probe, of which nothing was kept. Here
  // an unreachable cluster is a 400.
  if (!reachable) return refuseMsg(res, 400, "Cluster is not reachable");
  // Checked only now, so a probe may leave the name empty.
  if (c["name"].get<std::string>().empty()) return refuseMsg(res, 400, "cluster.name is required");
  for (const auto& existing : st.clusters) {
    if (existing.name == c["name"]) return refuseMsg(res, 409, "Cluster with name " + existing.name + " already exists");
  }
  // The values go in by position, so their order must stay in step with SimCluster. NewId() takes
  // a different mutex, which is why it can be called while this one is held.
  SimCluster added{a.NewId(), c["name"], c["description"], c["type"], kubeConfig, c["clusterConfig"], c["k8sVersion"]};
  st.clusters.push_back(added);
  Reply(res, 201, ojson{{"status", true}, {"msg", "Cluster added successfully"}, {"clusterId", added.id}}.dump());
}

void startDeployment(Appliance& a, const httplib::Request& req, httplib::Response& res) {
  ojson body = objectBody(req, res);
  if (body.is_null()) return;
  if (!requireTexts(body, {"bluePrintId", "clusterId", "environment", "applicationId", "blueprintname",
                           "blueprintversion", "byocclustername", "appname", "nameSpace", "name"}, "", res)) {
    return;
  }
  // Checked apart from the others because requireTexts accepts only strings.
  if (!body.contains("isNewNameSpaceCreated") || !body["isNewNameSpaceCreated"].is_boolean()) {
    return refuseMsg(res, 400, "isNewNameSpaceCreated must be a boolean");
  }
  if (!body.contains("blueprintUpdates") || !body["blueprintUpdates"].is_object()) {
    return refuseMsg(res, 400, "blueprintUpdates is required");
  }
  const ojson& u = body["blueprintUpdates"];
  // Both lists must be present but may be empty; their elements are not looked at.
  for (const char* k : {"k8sdeployments", "restartdeployments"}) {
    if (!u.contains(k) || !u[k].is_array()) return refuseMsg(res, 400, std::string("blueprintUpdates.") + k + " must be a list");
  }
  if (!requireTexts(u, {"nameSpace", "ingressClassName"}, "blueprintUpdates.", res)) return;

  std::lock_guard<std::mutex> lock(a.mutex());
  auto& st = a.State<DeployState>();
  // findVersion fills this in only when it finds the version. The || below stops at a failed
  // search, so app is not dereferenced while null.
  SimApplication* app = nullptr;
  if (!findVersion(st, body["bluePrintId"], &app) || app->id != body["applicationId"]) {
    // The same answer covers an unknown version and one that belongs to another application.
    return refuseMsg(res, 404, "Blueprint not found");
  }
  if (std::none_of(st.clusters.begin(), st.clusters.end(), [&](const SimCluster& c) { return c.id == body["clusterId"]; })) {
    return refuseMsg(res, 404, "Cluster not found");
  }
  // Comes after the lookups, so an empty name together with an unknown cluster gives 404 and not
  // 400.
  if (body["name"].get<std::string>().empty()) return refuseMsg(res, 400, "name is required");
  // Also filled by position. No status is passed, so the workload begins with whatever SimWorkload
  // sets.
  SimWorkload w{a.NewId(), body["name"], app->id, body["bluePrintId"], body["clusterId"], body["environment"],
                body["nameSpace"]};
  st.workloads.push_back(w);
  // The cluster name in the answer comes from the stored cluster, not from the byocclustername
  // that was sent.
  Reply(res, 200, ojson{{"status", true}, {"msg", "Deployment started"}, {"data", workloadView(w, st)}}.dump());
}

}  // namespace

// Paths are regular expressions in which ([^/]*) captures one segment, read back through
// req.matches. Handlers run on server threads, so each takes the appliance's mutex before it
// touches DeployState and holds it until the answer is built. They keep a reference to the
// appliance, which owns the server that calls them.
void RegisterDeployRoutes(Appliance& a) {
  const std::string base = kBase;
  a.Get(base + "/app/list", [&a](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(a.mutex());
    // Starts as an explicit array, so that with no applications the answer holds [] and not null.
    ojson data = ojson::array();
    for (const auto& app : a.State<DeployState>().applications) {
      data.push_back({{"_id", app.id},
                      {"type", "k8s"},
                      {"blueprintContainers", ojson::array()},
                      {"name", app.name},
                      {"tagId", ""},
                      {"createdAt", nowIsoWholeSeconds()},
                      {"versionCount", app.versions.size()},
                      {"workloads", 0}});
    }
    Reply(res, 200, ojson{{"status", true}, {"data", data}, {"msg", "Applications fetched"}}.dump());
  });

  a.Get(base + "/app/get/([^/]*)/versions", [&a](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(a.mutex());
    SimApplication* app = findApp(a.State<DeployState>(), req.matches[1]);
    // Written out instead of using refuseMsg because this refusal also carries an empty data list.
    if (app == nullptr) return Reply(res, 404, R"({"status":false,"data":[],"msg":"Application not found"})");
    ojson data = ojson::array();
    for (const auto& v : app->versions) {
      data.push_back({{"_id", v.id},
                      {"entityFrom", "blueprint"},
                      {"appBlueprintContainerVersions", ojson::array()},
                      {"name", v.name},
                      {"description", ""},
                      {"version", v.version},
                      {"namespace", v.namespace_},
                      {"type", "k8s"}});
    }
    Reply(res, 200, ojson{{"status", true}, {"data", data}, {"msg", "Versions fetched"}}.dump());
  });

  a.Get(base + "/app/blueprint/container/k8s/deployment/list/([^/]*)",
        [&a](const httplib::Request& req, httplib::Response& res) {
          std::lock_guard<std::mutex> lock(a.mutex());
          SimVersion* v = findVersion(a.State<DeployState>(), req.matches[1]);
          if (v == nullptr) return refuseMsg(res, 404, "Blueprint version not found");
          ojson list = ojson::array();
          for (const auto& d : v->deployments) {
            // The id appears twice, at the top and inside metadata, so both must be filled from
            // the same deployment.
            list.push_back({{"_id", d.id}, {"entityFrom", "blueprint"}, {"replicas", 1}, {"metadata", {{"_id", d.id}, {"name", d.name}}}});
          }
          Reply(res, 200, ojson{{"status", true}, {"list", list}, {"msg", "Deployments fetched"}}.dump());
        });

  a.Get(base + "/app/blueprint/container/k8s/k8sContainer/list/([^/]*)",
        [&a](const httplib::Request& req, httplib::Response& res) {
          std::lock_guard<std::mutex> lock(a.mutex());
          SimDeployment* d = findDeployment(a.State<DeployState>(), req.matches[1]);
          // An unknown deployment is a 404, while a known one without containers gives an empty
          // list.
          if (d == nullptr) return refuseMsg(res, 404, "Deployment not found");
          ojson list = ojson::array();
          for (const auto& c : d->containers) list.push_back(containerView(c));
          Reply(res, 200, ojson{{"status", true}, {"list", list}, {"msg", "Containers fetched"}}.dump());
        });

  a.Post(base + "/app/blueprint/container/k8s/k8sContainer/update/([^/]*)",
         [&a](const httplib::Request& req, httplib::Response& res) {
           ojson body = objectBody(req, res);
           if (body.is_null()) return;
           // The body is checked in full before the lock, so a malformed request is refused
           // without looking at the container.
           if (!body.contains("metadata") || !body["metadata"].is_object() ||
               !requireTexts(body["metadata"], {"name"}, "metadata.", res)) {
             // Tells the two failures apart: if requireTexts has already answered 400, its message
             // about metadata.name stays; if metadata was missing or no object, nothing has been
             // answered yet.
             if (res.status != 400) refuseMsg(res, 400, "metadata is required");
             return;
           }
           if (!requireTexts(body, {"entityFrom", "imageName", "imageUrl", "imageOS", "imagePullPolicy"}, "", res)) return;
           // Null is accepted as well as a list, but the member itself must be there.
           if (!body.contains("ports") || !(body["ports"].is_null() || body["ports"].is_array())) {
             return refuseMsg(res, 400, "ports must be a list");
           }
           const std::string image = body["imageUrl"];
           // The only test of the image reference: it must not be empty or contain white space.
           if (image.empty() || image.find_first_of(" \t\r\n") != std::string::npos) {
             return refuseMsg(res, 400, "imageUrl is not a valid image reference");
           }
           std::lock_guard<std::mutex> lock(a.mutex());
           SimContainer* c = findContainer(a.State<DeployState>(), req.matches[1]);
           if (c == nullptr) return refuseMsg(res, 404, "Container not found");
           // The name serves as a cross-check on the id and cannot be changed through this route.
           if (c->name != body["metadata"]["name"]) return refuseMsg(res, 400, "metadata.name does not match the container");
           // Only the image URL is stored. The other members are checked and then dropped, so the
           // answer shows the fixed values of containerView for them.
           c->imageUrl = image;
           Reply(res, 200, ojson{{"doc", containerView(*c)}, {"msg", "Container updated successfully"}}.dump());
         });

  a.Post(base + "/startApplicationDeployment",
         [&a](const httplib::Request& req, httplib::Response& res) { startDeployment(a, req, res); });

  a.Get(base + "/app/deployment/listByApp/([^/]*)", [&a](const httplib::Request& req, httplib::Response& res) {
    std::vector<std::string> wanted;
    std::stringstream ss(req.get_param_value("status"));
    // Splits the status parameter at commas, so "a,b" asks for either. Without the parameter the
    // list stays empty and no filter applies.
    for (std::string s; std::getline(ss, s, ',');) wanted.push_back(s);
    std::lock_guard<std::mutex> lock(a.mutex());
    auto& st = a.State<DeployState>();
    if (findApp(st, req.matches[1]) == nullptr) return refuseMsg(res, 404, "Application not found");
    ojson list = ojson::array();
    for (const auto& w : st.workloads) {
      if (w.applicationId != req.matches[1]) continue;
      // Compares whole words, including case and any space left next to a comma.
      if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), w.status) == wanted.end()) continue;
      list.push_back(workloadView(w, st));
    }
    Reply(res, 200, ojson{{"status", true}, {"list", list}, {"msg", "Workloads fetched"}}.dump());
  });

  // Deletes although it is a GET, and only when the path ends in /true; other endings match no
  // route.
  a.Get(base + "/forceDeleteDeploymentObject/([^/]*)/true", [&a](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(a.mutex());
    auto& ws = a.State<DeployState>().workloads;
    auto it = std::find_if(ws.begin(), ws.end(), [&](const SimWorkload& w) { return w.id == req.matches[1]; });
    if (it == ws.end()) return refuseMsg(res, 404, "Workload not found");
    // Invalidates `it`, so nothing from the workload may be used in the answer below.
    ws.erase(it);
    Reply(res, 200, R"({"status":true,"msg":"Workload deleted successfully"})");
  });

  a.Post(base + "/downloadHelmChart/([^/]*)/([^/]*)", [&a](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(a.mutex());
    auto& st = a.State<DeployState>();
    SimApplication* app = nullptr;
    SimVersion* v = findVersion(st, req.matches[2], &app);
    // app is set whenever v is, so testing v first protects the access. The version must belong to
    // the application named in the path.
    if (v == nullptr || app->id != req.matches[1]) return refuseMsg(res, 404, "Blueprint version not found");
    res.status = 200;
    // Sent as raw bytes with its own content type, so it does not go through Reply, which marks
    // its text as JSON.
    res.set_content(v->chart, "application/gzip");
  });

  a.Get(base + "/getAllBYOCClusters", [&a](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(a.mutex());
    ojson clusters = ojson::array();
    // The status in the listing is a fixed "valid", in line with addCluster, which stores a
    // cluster only when it was sent with that status.
    for (const auto& c : a.State<DeployState>().clusters) {
      // The kubeconfig holds credentials: never part of a listing.
      clusters.push_back({{"type", c.type},
                          {"status", "valid"},
                          {"_id", c.id},
                          {"name", c.name},
                          {"description", c.description},
                          {"createdBy", "kvctl"},
                          {"k8sVersion", c.k8sVersion},
                          {"__v", 0}});
    }
    Reply(res, 200, ojson{{"status", true}, {"clusters", clusters}, {"count", clusters.size()}}.dump());
  });

  a.Post(base + "/addBYOCCluster", [&a](const httplib::Request& req, httplib::Response& res) { addCluster(a, req, res); });

  a.Post(base + "/deleteBYOCCluster", [&a](const httplib::Request& req, httplib::Response& res) {
    ojson body = objectBody(req, res);
    // requireTexts runs only when the body is an object. Whichever check fails has already written
    // the answer, so a bare return is enough.
    if (body.is_null() || !requireTexts(body, {"clusterId"}, "", res)) return;
    std::lock_guard<std::mutex> lock(a.mutex());
    auto& cs = a.State<DeployState>().clusters;
    auto it = std::find_if(cs.begin(), cs.end(), [&](const SimCluster& c) { return c.id == body["clusterId"]; });
    if (it == cs.end()) return refuseMsg(res, 404, "Cluster not found");
    // Workloads that point to this cluster are kept; workloadView then shows them with an empty
    // cluster name.
    cs.erase(it);
    Reply(res, 200, R"({"status":true,"msg":"Cluster deleted successfully"})");
  });
}

}  // namespace sim
