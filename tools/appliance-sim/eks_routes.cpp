// The cloud-infrastructure service: EKS blueprints built from a file in
// git, and the GitOps repositories of those clusters (publish, promote and
// the list of what was published).
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string>

#include "appliance-sim/deploy_state.hpp"
#include "appliance-sim/replies.hpp"
#include "appliance-sim/eks_state.hpp"
#include "appliance-sim/routes.hpp"

namespace sim {
namespace {

using ojson = nlohmann::ordered_json;

// Answers the EKS blueprint and GitOps calls from records in memory; no cluster is built and no
// git repository is contacted. Handlers that take input check the body with textsBody first, then
// lock the Appliance mutex, look up their records and either refuse or store the change and reply.
// Blueprints live in EksState, application versions and commits in DeployState, and a publish
// needs a match in both. A promote copies an existing commit, so a deploy or a seeded commit has
// to come first. Create, update and destroy only set a status word, and no handler here moves it
// on to a finished state.
constexpr const char* kEks = "/api/cloud-infra-service/eksBlueprint";
constexpr const char* kGitOps = "/api/cloud-infra-service/gitOps";

// The body when it is an object whose named members are all strings;
// otherwise the request is refused and the result is null.
ojson textsBody(const httplib::Request& req, httplib::Response& res, std::initializer_list<const char*> keys) {
  // With exceptions turned off, broken JSON parses to a discarded value, which is not an object,
  // so it gets the same 400 as a list or a bare number. A null result means the reply is already
  // written and the caller must return at once.
  auto body = ojson::parse(req.body, nullptr, false);
  if (!body.is_object()) {
    Refuse(res, 400, "Request body must be a JSON object");
    return nullptr;
  }
  for (const char* k : keys) {
    // The contains test runs first because operator[] on a non-const object would insert a missing
    // key as null. Once this loop has passed, callers can convert the listed members to
    // std::string without a type error; empty strings still pass.
    if (!body.contains(k) || !body[k].is_string()) {
      Refuse(res, 400, std::string(k) + " must be a string");
      return nullptr;
    }
  }
  return body;
}

// The result points into st.blueprints, so use it only while the mutex is held and before anything
// is added to the vector, which may move its elements.
SimEksBlueprint* findByName(EksState& st, const std::string& name) {
  for (auto& b : st.blueprints) {
    if (b.name == name) return &b;
  }
  return nullptr;
}

bool knownBlueprint(const EksState& st, const std::string& id) {
  return std::any_of(st.blueprints.begin(), st.blueprints.end(), [&](const SimEksBlueprint& b) { return b.id == id; });
}

// The version with that id of the application with that id (or of any
// application when `appId` is empty).
const SimVersion* findVersion(const DeployState& st, const std::string& appId, const std::string& versionId) {
  for (const auto& a : st.applications) {
    if (!appId.empty() && a.id != appId) continue;
    for (const auto& v : a.versions) {
      if (v.id == versionId) return &v;
    }
  }
  return nullptr;
}

// Leaves out the vault ids, the repository, the payload file and the cluster outputs; the outputs
// are served by /output alone. The ordered JSON type keeps the members in the order written here.
ojson blueprintView(const SimEksBlueprint& b) {
  return {{"resourcesCreated", b.resourcesCreated}, {"_id", b.id},      {"name", b.name},
          {"env", b.env},                           {"status", b.status}, {"timeWhenUpdated", b.timeWhenUpdated},
          {"errorLog", b.errorLog}};
}

// The blueprint's name is the payload file's base name without ".json".
std::string nameFromPayload(const std::string& file) {
  // For "clusters/prod.json" the last slash is at 8, so the base is "prod.json" and cutting five
  // characters gives "prod". The size test is strict, so a file called just ".json" keeps its name
  // instead of becoming empty.
  std::string base = file.substr(file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1);
  if (base.size() > 5 && base.substr(base.size() - 5) == ".json") base.resize(base.size() - 5);
  return base;
}

void registerEks(Appliance& a) {
  const std::string base = kEks;
  a.Get(base + "/get", [&a](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(a.mutex());
    // Made an array explicitly so that an empty state is sent as [] and not as null.
    ojson list = ojson::array();
    for (const auto& b : a.State<EksState>().blueprints) list.push_back(blueprintView(b));
    Reply(res, 200, list.dump());
  });

  a.Get(base + "/about", [](const httplib::Request&, httplib::Response& res) {
    Reply(res, 200, R"({"status":true,"message":"EKS blueprints build managed clusters from blueprint files kept in git","version":"1.4.0"})");
  });

  a.Get(base + "/output", [&a](const httplib::Request& req, httplib::Response& res) {
    ojson body = textsBody(req, res, {"name"});
    if (body.is_null()) return;
    std::lock_guard<std::mutex> lock(a.mutex());
    SimEksBlueprint* b = findByName(a.State<EksState>(), body["name"]);
    // A blueprint made by createFromGit has no endpoint yet, so it gets the same 404 as an unknown
    // name until its outputs are filled in.
    if (b == nullptr || b->endpoint.empty()) return Refuse(res, 404, "EKS Blueprint not found");
    Reply(res, 200,
          ojson{{"status", true},
                {"message", {{"configure_kubectl", b->kubectlCommand}, {"eks_cluster_endpoint", b->endpoint}}}}
              .dump());
  });

  a.Post(base + "/createFromGit", [&a](const httplib::Request& req, httplib::Response& res) {
    ojson body = textsBody(req, res, {"env", "sshVaultId", "awsVaultId", "eksGitRepositoryUrl", "eksPayloadFileInGit"});
    if (body.is_null()) return;
    // These four must also be non-empty; env only has to be a string.
    for (const char* k : {"sshVaultId", "awsVaultId", "eksGitRepositoryUrl", "eksPayloadFileInGit"}) {
      if (body[k].get<std::string>().empty()) return Refuse(res, 400, std::string(k) + " is required");
    }
    std::string name = nameFromPayload(body["eksPayloadFileInGit"]);
    std::lock_guard<std::mutex> lock(a.mutex());
    auto& st = a.State<EksState>();
    // The name is the key for update, destroy and output, so it must stay unique. The lock is held
    // from this test to the push_back, so two simultaneous creates cannot both pass.
    if (findByName(st, name) != nullptr) return Refuse(res, 409, "EKS Blueprint " + name + " already exists");
    SimEksBlueprint b;
    b.id = a.NewId();
    b.name = name;
    b.env = body["env"];
    b.status = "creating";
    b.timeWhenUpdated = NowIso();
    b.sshVaultId = body["sshVaultId"];
    b.awsVaultId = body["awsVaultId"];
    b.gitRepositoryUrl = body["eksGitRepositoryUrl"];
    b.payloadFile = body["eksPayloadFileInGit"];
    st.blueprints.push_back(b);
    Reply(res, 201, ojson{{"status", true}, {"message", "EKS Blueprint " + name + " creation started"}, {"id", b.id}}.dump());
  });

  // Builds the shared handler for update and destroy. The inner lambda outlives this call and
  // keeps the two pointers, not copies of the text, so pass string literals.
  auto byName = [&a](const char* action, const char* newStatus) {
    return [&a, action, newStatus](const httplib::Request& req, httplib::Response& res) {
      ojson body = textsBody(req, res, {"name"});
      if (body.is_null()) return;
      std::lock_guard<std::mutex> lock(a.mutex());
      SimEksBlueprint* b = findByName(a.State<EksState>(), body["name"]);
      if (b == nullptr) return Refuse(res, 404, "EKS Blueprint " + body["name"].get<std::string>() + " not found");
      b->status = newStatus;
      b->timeWhenUpdated = NowIso();
      Reply(res, 200, ojson{{"status", true}, {"message", "EKS Blueprint " + b->name + " " + action + " started"}}.dump());
    };
  };
  a.Post(base + "/updateFromGit", byName("update", "updating"));
  // Destroy keeps the record in the list, so the name stays taken and a later createFromGit for it
  // is answered with 409.
  a.Post(base + "/destroy", byName("destroy", "destroying"));
}

void registerGitOps(Appliance& a) {
  const std::string base = kGitOps;
  a.Post(base + "/deploy", [&a](const httplib::Request& req, httplib::Response& res) {
    ojson body = textsBody(req, res, {"eksBlueprintId", "applicationName", "appBlueprintId", "appBlueprintVersionId",
                                      "applicationNamespace", "applicationPath"});
    if (body.is_null()) return;
    std::lock_guard<std::mutex> lock(a.mutex());
    if (!knownBlueprint(a.State<EksState>(), body["eksBlueprintId"])) return Refuse(res, 404, "EKS Blueprint not found");
    if (!findVersion(a.State<DeployState>(), body["appBlueprintId"], body["appBlueprintVersionId"])) {
      return Refuse(res, 404, "Application blueprint version not found");
    }
    // The values follow the field order of SimGitOpsCommit, with the path before the namespace.
    // All fields are strings, so a swapped pair would still compile.
    SimGitOpsCommit c{a.NewId(), body["eksBlueprintId"], body["applicationName"], body["appBlueprintId"],
                      body["appBlueprintVersionId"], body["applicationPath"], body["applicationNamespace"], NowIso()};
    a.State<DeployState>().commits.push_back(c);
    Reply(res, 200, ojson{{"status", true}, {"message", "Application published to the GitOps repository"}}.dump());
  });

  a.Post(base + "/promote", [&a](const httplib::Request& req, httplib::Response& res) {
    ojson body = textsBody(req, res, {"sourceEksBlueprintId", "applicationName", "appBlueprintVersionId", "targetEksBlueprintId"});
    if (body.is_null()) return;
    std::lock_guard<std::mutex> lock(a.mutex());
    auto& deploy = a.State<DeployState>();
    const SimGitOpsCommit* from = nullptr;
    for (const auto& c : deploy.commits) {
      // There is no break, so the last match wins: if a version was published twice to the source
      // with different paths, the newer path is promoted.
      if (c.eksBlueprintId == body["sourceEksBlueprintId"] && c.appBlueprintVersionId == body["appBlueprintVersionId"]) from = &c;
    }
    if (from == nullptr) return Refuse(res, 404, "Application version is not published to the source EKS Blueprint");
    if (!knownBlueprint(a.State<EksState>(), body["targetEksBlueprintId"])) {
      return Refuse(res, 404, "Target EKS Blueprint not found");
    }
    // Copied before the push_back below, which may reallocate the vector that `from` points into.
    // The path, namespace and application name carry over from the source commit; the id, the
    // target blueprint and the time are new.
    SimGitOpsCommit c = *from;
    c.id = a.NewId();
    c.eksBlueprintId = body["targetEksBlueprintId"];
    c.timeWhenUpdated = NowIso();
    deploy.commits.push_back(c);
    Reply(res, 200, ojson{{"status", true}, {"message", "Application promoted"}}.dump());
  });

  a.Get(base + "/getGitopsCommits", [&a](const httplib::Request& req, httplib::Response& res) {
    ojson body = textsBody(req, res, {"eksBlueprintId"});
    if (body.is_null()) return;
    std::lock_guard<std::mutex> lock(a.mutex());
    ojson list = ojson::array();
    for (const auto& c : a.State<DeployState>().commits) {
      // The blueprint id is only a filter here, so an unknown one gives an empty list and not a
      // 404. Commits come out oldest first.
      if (c.eksBlueprintId != body["eksBlueprintId"]) continue;
      list.push_back({{"_id", c.id},
                      {"userId", "u-0001"},
                      {"eksBlueprintId", c.eksBlueprintId},
                      {"applicationName", c.applicationName},
                      {"appBlueprintId", c.appBlueprintId},
                      {"appBlueprintVersionId", c.appBlueprintVersionId},
                      {"applicationPath", c.applicationPath},
                      {"applicationNamespace", c.applicationNamespace},
                      {"timeWhenUpdated", c.timeWhenUpdated},
                      {"__v", 0}});
    }
    Reply(res, 200, list.dump());
  });
}

}  // namespace

// The handlers keep a reference to `a`, so it must outlive any request they serve.
void RegisterEksRoutes(Appliance& a) {
  registerEks(a);
  registerGitOps(a);
}

}  // namespace sim
