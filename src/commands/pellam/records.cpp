#include "commands/pellam/records.hpp"

#include "core/appliance_client.hpp"
#include "core/endpoints.hpp"
#include "core/path_segment.hpp"
#include "core/rest.hpp"
#include "core/session.hpp"

namespace pellam {
namespace {

using core::json;
using core::Read;

std::vector<std::string> readTexts(const json& obj, const char* key) {
  std::vector<std::string> out;
  for (const auto& v : core::GetArray(obj, key)) {
    out.push_back(v.is_string() ? v.get<std::string>() : "");
  }
  return out;
}

// The object to decode from, or null for an answer that is none.
json objectOf(const std::string& answer) {
  json j = core::ParseJson(answer);
  return j.is_object() ? j : json(nullptr);
}

BlueprintContainer decodeContainer(const json& j) {
  BlueprintContainer c;
  Read(j, "_id", c._id);
  for (const auto& d : core::GetArray(j, "deployments")) {
    DeploymentRef ref;
    Read(d, "_id", ref._id);
    Read(d, "lastDeploymentStatus", ref.lastDeploymentStatus);
    c.deployments.push_back(ref);
  }
  Read(j, "deploymentInprogressCount", c.deploymentInprogressCount);
  Read(j, "deploymentFailCount", c.deploymentFailCount);
  Read(j, "deploymentCompleteCount", c.deploymentCompleteCount);
  Read(j, "name", c.name);
  Read(j, "version", c.version);
  Read(j, "namespace", c.namespace_);
  return c;
}

std::string sessionGet(const core::Path& path) {
  return core::ApplianceClient(core::RequireSession()).GetList(path);
}

}  // namespace

Blueprints DecodeBlueprints(const std::string& answer) {
  Blueprints out;
  json j = objectOf(answer);
  if (j.is_null()) return out;
  Read(j, "status", out.status);
  Read(j, "msg", out.msg);
  for (const auto& e : core::GetArray(j, "data")) {
    Application a;
    Read(e, "_id", a._id);
    Read(e, "type", a.type);
    for (const auto& c : core::GetArray(e, "blueprintContainers")) a.blueprintContainers.push_back(decodeContainer(c));
    Read(e, "name", a.name);
    Read(e, "tagId", a.tagId);
    Read(e, "createdAt", a.createdAt);
    Read(e, "versionCount", a.versionCount);
    Read(e, "deploymentInprogressCount", a.deploymentInprogressCount);
    Read(e, "deploymentFailCount", a.deploymentFailCount);
    Read(e, "deploymentCompleteCount", a.deploymentCompleteCount);
    Read(e, "deploymentPendingCount", a.deploymentPendingCount);
    Read(e, "workloads", a.workloads);
    out.data.push_back(std::move(a));
  }
  return out;
}

BlueprintVersions DecodeBlueprintVersions(const std::string& answer) {
  BlueprintVersions out;
  json j = objectOf(answer);
  if (j.is_null()) return out;
  Read(j, "status", out.status);
  Read(j, "msg", out.msg);
  for (const auto& e : core::GetArray(j, "data")) {
    BlueprintVersion v;
    Read(e, "_id", v._id);
    Read(e, "entityFrom", v.entityFrom);
    v.appBlueprintContainerVersions = core::GetArray(e, "appBlueprintContainerVersions");
    Read(e, "name", v.name);
    Read(e, "description", v.description);
    Read(e, "version", v.version);
    Read(e, "namespace", v.namespace_);
    Read(e, "type", v.type);
    Read(e, "lastDeploymentStatus", v.lastDeploymentStatus);
    Read(e, "lastDeployedEnvironment", v.lastDeployedEnvironment);
    out.data.push_back(std::move(v));
  }
  return out;
}

BYOCClusters DecodeBYOCClusters(const std::string& answer) {
  BYOCClusters out;
  json j = objectOf(answer);
  if (j.is_null()) return out;
  Read(j, "status", out.status);
  Read(j, "count", out.count);
  for (const auto& e : core::GetArray(j, "clusters")) {
    BYOCClusterEntry c;
    Read(e, "type", c.type);
    Read(e, "status", c.status);
    Read(e, "_id", c._id);
    Read(e, "name", c.name);
    Read(e, "description", c.description);
    Read(e, "kubeConfig", c.kubeConfig);
    Read(e, "createdBy", c.createdBy);
    Read(e, "clusterConfig", c.clusterConfig);
    Read(e, "k8sVersion", c.k8sVersion);
    Read(e, "createdAt", c.createdAt);
    Read(e, "updatedAt", c.updatedAt);
    Read(e, "__v", c.__v);
    out.clusters.push_back(std::move(c));
  }
  return out;
}

WorkloadList DecodeWorkloadList(const std::string& answer) {
  WorkloadList out;
  json j = objectOf(answer);
  if (j.is_null()) return out;
  Read(j, "status", out.status);
  Read(j, "msg", out.msg);
  for (const auto& e : core::GetArray(j, "list")) {
    Workload w;
    Read(e, "_id", w._id);
    Read(e, "isNewNameSpaceCreated", w.isNewNameSpaceCreated);
    Read(e, "environment", w.environment);
    Read(e, "status", w.status);
    w.statusMessage = readTexts(e, "statusMessage");
    Read(e, "name", w.name);
    Read(e, "applicationId", w.applicationId);
    Read(e, "blueprintId", w.blueprintId);
    Read(e, "byocclusterId", w.byocclusterId);
    Read(e, "nameSpace", w.nameSpace);
    Read(e, "blueprintUpdates", w.blueprintUpdates);
    Read(e, "createdBy", w.createdBy);
    Read(e, "deployedAt", w.deployedAt);
    Read(e, "appname", w.appname);
    Read(e, "blueprintname", w.blueprintname);
    Read(e, "byocclustername", w.byocclustername);
    Read(e, "blueprintversion", w.blueprintversion);
    Read(e, "createdAt", w.createdAt);
    Read(e, "updatedAt", w.updatedAt);
    Read(e, "__v", w.__v);
    out.list.push_back(std::move(w));
  }
  return out;
}

Blueprints getBlueprintApplications() { return DecodeBlueprints(sessionGet(core::api::kPellamAppList)); }

BlueprintVersions GetBlueprintVersions(const std::string& applicationId) {
  return DecodeBlueprintVersions(
      sessionGet(core::FillSegments<core::api::kAppBlueprintVersions>({{"application_id", applicationId}})));
}

BYOCClusters getClusters() { return DecodeBYOCClusters(sessionGet(core::api::kByocClusters)); }

WorkloadList getWorkloadList(const std::string& applicationId) {
  return DecodeWorkloadList(
      sessionGet(core::FillSegments<core::api::kGetWorkloadList>({{"application_id", applicationId}})));
}

Lookup GetAppBlueprintId(const std::string& name) {
  Blueprints apps = getBlueprintApplications();
  if (auto* a = FirstWhere(apps.data, [&](const Application& x) { return x.name == name; })) return {a->_id, ""};
  return {"", "Application Blueprint - " + name + " not Found"};
}

Lookup GetAppBlueprintVersionId(const std::string& applicationId, const std::string& version) {
  BlueprintVersions versions = GetBlueprintVersions(applicationId);
  if (auto* v = FirstWhere(versions.data, [&](const BlueprintVersion& x) { return x.version == version; })) {
    return {v->_id, ""};
  }
  return {"", "Application Blueprint Version - " + version + " not Found"};
}

std::string GetAppBlueprintNamespace(const std::string& applicationId, const std::string& name) {
  BlueprintVersions versions = GetBlueprintVersions(applicationId);
  auto* v = FirstWhere(versions.data, [&](const BlueprintVersion& x) { return x.name == name; });
  return v ? v->namespace_ : "";
}

std::string lastApplicationId(const Blueprints& apps, const std::string& name) {
  auto* a = LastWhere(apps.data, [&](const Application& x) { return x.name == name; });
  return a ? a->_id : "";
}

std::string lastVersionId(const BlueprintVersions& versions, const std::string& version) {
  auto* v = LastWhere(versions.data, [&](const BlueprintVersion& x) { return x.version == version; });
  return v ? v->_id : "";
}

std::string lastClusterId(const BYOCClusters& clusters, const std::string& name) {
  auto* c = LastWhere(clusters.clusters, [&](const BYOCClusterEntry& x) { return x.name == name; });
  return c ? c->_id : "";
}

}  // namespace pellam
