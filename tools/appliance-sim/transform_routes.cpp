// Transform profiles by project, the actions the transform services record
// for them, containerise requests and reports of local builds.
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string>

#include "appliance-sim/inventory_state.hpp"
#include "appliance-sim/replies.hpp"
#include "appliance-sim/routes.hpp"
#include "appliance-sim/transform_state.hpp"

namespace sim {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// Searches in order and returns a pointer into st.profiles, so it must not be used after the mutex
// is released or the list has grown. A profile without an _id compares as an empty string. The
// handlers here use the result just to test that a profile exists.
ojson* findProfile(TransformState& st, const std::string& id) {
  for (auto& r : st.profiles) {
    if (r.profile.value("_id", "") == id) return &r.profile;
  }
  return nullptr;
}

// Discovery leaves a default profile per process found on a node.
void deriveDefaultProfiles(Appliance& a, const std::string& project) {
  // Runs with the mutex already held by the profile listing. Profiles are made on demand at that
  // point, and profiledProcesses makes repeated calls harmless.
  auto& inv = a.State<InventoryState>();
  auto& st = a.State<TransformState>();
  for (const auto& n : inv.nodes) {
    // A node that has not reached "completed" is passed over without a mark, so a later listing
    // picks it up once its status changes.
    if (n.project != project || n.status != "completed") continue;
    for (const auto& p : inv.processes) {
      // The node test must come first: insert records the process id, and doing that for another
      // node's process would cost it its profile. insert yields false for an id seen before, so a
      // process is profiled once.
      if (p.nodeId != n.id || !st.profiledProcesses.insert(p.id).second) continue;
      const std::string now = NowIso();
      // Copied into both cpu and memory below, so the two are identical, _id included.
      ojson limit = {{"state", "default"}, {"_id", a.NewId()}, {"minValue", "100m"}, {"maxValue", "500m"},
                     {"createdAt", now},   {"updatedAt", now}};
      // In these brace lists, a list of pairs that each start with a string becomes an object and
      // other lists become arrays. The extra pair of braces around the node entry and the process
      // entry therefore makes each an array of one object; dropping it would change the shape of
      // the answer. For alias web1 and process nginx the name is web1-nginx and the run script
      // ends in exec /app/nginx.
      ojson profile = {
          {"_id", a.NewId()},
          {"type", "default"},
          {"tags", ojson::array()},
          {"versions", {"v1"}},
          {"versionCounter", 1},
          {"skipFileList", ojson::array()},
          {"extraFileList", ojson::array()},
          {"directTransfer", false},
          {"nodeProcessesMaps",
           {{{"hostName", n.alias},
             {"nodeId", n.id},
             {"_id", a.NewId()},
             {"osType", n.osType},
             {"createdAt", now},
             {"processes",
              {{{"name", p.name}, {"pid", p.pid}, {"_id", p.id}, {"oldPid", p.oldPid}, {"serviceName", p.name}}}}}}},
          {"builtImages", ojson::array()},
          {"userId", "u-0001"},
          {"name", n.alias + "-" + p.name},
          {"isBaseProfile", false},
          {"isDefaultProfile", true},
          {"waveName", project},
          {"baseDockerfileText", "FROM debian:bookworm-slim\n"},
          {"baseRunScript", "#!/bin/sh\n"},
          {"dockerfileText", "FROM debian:bookworm-slim\nCOPY app /app\nCMD [\"/app/run.sh\"]\n"},
          {"runScript", "#!/bin/sh\nexec /app/" + p.name + "\n"},
          {"containerRuntime",
           {{"replica", 1},
            {"_id", a.NewId()},
            {"networks", ojson::array()},
            {"cpu", limit},
            {"memory", limit},
            {"hostAliases", ojson::array()},
            {"envs", ojson::array()},
            {"volumes", ojson::array()},
            {"configMaps", ojson::array()},
            {"secrets", ojson::array()},
            {"createdAt", now},
            {"updatedAt", now}}},
          {"additionalData",
           {{"buildBoxType", n.osType}, {"xrayProcessCount", 0}, {"latestDefaultProfileTransformAction", ojson::array()}}},
          {"createdAt", now},
          {"updatedAt", now},
          {"__v", 0},
          {"rootProfileId", ""}};
      // The project stored beside the profile is what the listing filters on; waveName inside the
      // profile repeats it for the client.
      st.profiles.push_back({project, std::move(profile)});
    }
  }
}

// The caller must hold the mutex. Any _id or time already in the action is overwritten, and both
// times are equal because the clock is read once. `service` decides which service's listing will
// show the record.
void recordAction(Appliance& a, const std::string& service, ojson action) {
  const std::string now = NowIso();
  action["_id"] = a.NewId();
  action["createdAt"] = now;
  action["updatedAt"] = now;
  a.State<TransformState>().actions.push_back({service, std::move(action)});
}

// A report of a local build: a whole action record with the three members
// that carry meaning filled in.
void localBuildAction(Appliance& a, const std::string& service, const httplib::Request& req,
                      httplib::Response& res) {
  // With exceptions switched off, malformed text gives a discarded value, which is not an object
  // either. Both cases thus end in the same 400.
  json body = json::parse(req.body, nullptr, false);
  if (!body.is_object()) return Refuse(res, 400, "Request body must be a JSON object");
  // Types are checked before anything is read, since the get<std::string>() calls further down
  // would throw on another type. Empty strings pass here.
  for (const char* m : {"_id", "action", "actionId", "addedBy", "nodeId", "stdout", "pid", "process", "profileId",
                        "message", "createdAt", "updatedAt"}) {
    if (!HasMember(body, m, json::value_t::string)) return Refuse(res, 400, std::string(m) + " must be a string");
  }
  for (const char* m : {"statusCode", "__v"}) {
    if (!HasMember(body, m, json::value_t::number_integer)) return Refuse(res, 400, std::string(m) + " must be a number");
  }
  // Unlike the members above, stderr may be left out.
  if (body.contains("stderr") && !body["stderr"].is_string()) return Refuse(res, 400, "stderr must be a string");
  // These three are the ones copied into the record, so they must also be non-empty.
  for (const char* m : {"actionId", "profileId", "message"}) {
    if (body[m].get<std::string>().empty()) return Refuse(res, 400, std::string(m) + " is required");
  }
  // Validation needs no shared state, so the lock starts here and covers both the profile lookup
  // and the recording.
  std::lock_guard<std::mutex> lock(a.mutex());
  auto& st = a.State<TransformState>();
  if (findProfile(st, body["profileId"].get<std::string>()) == nullptr) return Refuse(res, 404, "Transform profile not found");
  // Takes actionId, profileId and message from the report and fixed values for the rest, whatever
  // the client sent. A report with statusCode 1 is still recorded with 0.
  ojson action = {{"action", "localBuild"},
                  {"actionId", body["actionId"]},
                  {"addedBy", "kvctl"},
                  {"nodeId", ""},
                  {"statusCode", 0},
                  {"stdout", ""},
                  {"pid", ""},
                  {"process", ""},
                  {"profileId", body["profileId"]},
                  {"message", body["message"]},
                  {"__v", 0}};
  recordAction(a, service, std::move(action));
  Reply(res, 200, ojson{{"status", true}, {"message", "Transform action recorded"}}.dump());
}

// Checks the request and records that containerisation started; no build is run. The reply's
// actionId lets the client find the record in the linux action listing.
void containerise(Appliance& a, const std::string& profileId, const httplib::Request& req, httplib::Response& res) {
  json body = json::parse(req.body, nullptr, false);
  if (!body.is_object()) return Refuse(res, 400, "Request body must be a JSON object");
  // The type test comes first, so get<std::string>() is reached only for a string.
  if (!HasMember(body, "buildBoxVaultId", json::value_t::string) || body["buildBoxVaultId"].get<std::string>().empty()) {
    return Refuse(res, 400, "buildBoxVaultId is required");
  }
  if (!HasMember(body, "escrow", json::value_t::object)) return Refuse(res, 400, "escrow is required");
  // operator[] on a const json must not be given a missing key. The checks below therefore have to
  // precede the reads of uploadToRegistry and host.
  const json& escrow = body["escrow"];
  for (const char* m : {"username", "host", "vaultId", "osType", "prerequisitesCheckStatus"}) {
    if (!HasMember(escrow, m, json::value_t::string)) return Refuse(res, 400, std::string("escrow.") + m + " must be a string");
  }
  if (!HasMember(escrow, "port", json::value_t::number_integer)) return Refuse(res, 400, "escrow.port must be a number");
  for (const char* m : {"uploadToRegistry", "deleteArtifacts", "isFinal"}) {
    if (!HasMember(escrow, m, json::value_t::boolean)) return Refuse(res, 400, std::string("escrow.") + m + " must be a boolean");
  }
  if (body.contains("registry")) {
    if (!body["registry"].is_object()) return Refuse(res, 400, "registry must be an object");
    for (auto it = body["registry"].begin(); it != body["registry"].end(); ++it) {
      // "clean" must be a boolean and any other member a string. Unknown names are accepted as
      // long as they hold a string.
      bool ok = it.key() == "clean" ? it->is_boolean() : it->is_string();
      if (!ok) return Refuse(res, 400, "registry." + it.key() + " has the wrong type");
    }
  }
  // The registry is optional until an upload is asked for. Testing for presence is enough here,
  // because the loop above has already checked the types.
  if (escrow["uploadToRegistry"].get<bool>()) {
    if (!body.contains("registry")) return Refuse(res, 400, "registry is required to upload the image");
    for (const char* m : {"server", "repository"}) {
      if (!body["registry"].contains(m)) return Refuse(res, 400, std::string("registry.") + m + " is required");
    }
  }
  std::lock_guard<std::mutex> lock(a.mutex());
  auto& st = a.State<TransformState>();
  if (findProfile(st, profileId) == nullptr) return Refuse(res, 404, "Transform profile not found");
  // Separate from the _id that recordAction assigns: this one goes back to the client, the other
  // identifies the record.
  const std::string actionId = a.NewId();
  // Filed under linux, to match the only service that offers this endpoint, so the windows listing
  // does not show it.
  recordAction(a, "linux",
               ojson{{"action", "containerise"},
                     {"actionId", actionId},
                     {"addedBy", "admin"},
                     {"nodeId", ""},
                     {"statusCode", 0},
                     {"stdout", ""},
                     {"pid", ""},
                     {"process", ""},
                     {"profileId", profileId},
                     {"message", "Containerisation started on " + escrow["host"].get<std::string>()},
                     {"__v", 0}});
  Reply(res, 200, ojson{{"status", true}, {"message", "Containerisation started"}, {"actionId", actionId}}.dump());
}

}  // namespace

// Registers the profile listing, the action listing and local build report of both services, and
// the containerise request. The handlers keep a reference to the appliance, so it must outlive
// them.
void RegisterTransformRoutes(Appliance& a) {
  a.Get(R"(/api/core-engine/v1/transform/profiles/list/([^/]+))",
        [&a](const httplib::Request& req, httplib::Response& res) {
          const std::string project = req.matches[1];
          std::lock_guard<std::mutex> lock(a.mutex());
          // Must run before the list is built, so that nodes completed since the last request show
          // up in this answer.
          deriveDefaultProfiles(a, project);
          auto& inv = a.State<InventoryState>();
          ojson out = ojson::array();
          for (const auto& r : a.State<TransformState>().profiles) {
            if (r.project == project) out.push_back(r.profile);
          }
          // A known project without profiles gets an empty array. The 404 needs both an unknown
          // project and no profiles, so profiles stored for an unlisted project are still
          // returned.
          bool known = std::find(inv.projects.begin(), inv.projects.end(), project) != inv.projects.end();
          if (out.empty() && !known) return Refuse(res, 404, "Project not found");
          Reply(res, 200, out.dump());
        });

  // Gives both services the same two endpoints. The handlers capture `service` by value because
  // the loop variable is gone by the time a request arrives.
  for (std::string service : {"linux", "windows"}) {
    const std::string base = "/api/transform-service-" + service;
    a.Get(base + "/transformActions/([^/]+)", [&a, service](const httplib::Request& req, httplib::Response& res) {
      const std::string id = req.matches[1];
      std::lock_guard<std::mutex> lock(a.mutex());
      auto& st = a.State<TransformState>();
      // Tells an unknown profile, which gets 404, from one without actions, which gets an empty
      // array.
      if (findProfile(st, id) == nullptr) return Refuse(res, 404, "Transform profile not found");
      ojson out = ojson::array();
      for (const auto& r : st.actions) {
        // Actions come out in the order they were recorded. One without a profileId reads as an
        // empty string and is left out, as the route requires a non-empty id.
        if (r.service == service && r.action.value("profileId", "") == id) out.push_back(r.action);
      }
      Reply(res, 200, out.dump());
    });
    a.Post(base + "/localBuildTransformActions", [&a, service](const httplib::Request& req, httplib::Response& res) {
      localBuildAction(a, service, req, res);
    });
  }

  // The captured path segment becomes a temporary string that lives until containerise returns.
  a.Post("/api/transform-service-linux/profiles/containerise/([^/]+)",
         [&a](const httplib::Request& req, httplib::Response& res) { containerise(a, req.matches[1], req, res); });
}

}  // namespace sim
