#include "commands/pellam/records.hpp"

#include "core/appliance_client.hpp"
#include "core/json_pretty.hpp"
#include "core/endpoints.hpp"
#include "core/json_record.hpp"
#include "core/path_segment.hpp"
#include "core/session.hpp"

namespace pellam {

// The members each record reads, in the appliance's spelling.
template <class V>
void Fields(V& v, DeploymentRef& r) {
  v("_id", r._id);
  v("lastDeploymentStatus", r.lastDeploymentStatus);
}

template <class V>
void Fields(V& v, BlueprintContainer& c) {
  v("_id", c._id);
  v("deployments", c.deployments);
  v("deploymentInprogressCount", c.deploymentInprogressCount);
  v("deploymentFailCount", c.deploymentFailCount);
  v("deploymentCompleteCount", c.deploymentCompleteCount);
  v("name", c.name);
  v("version", c.version);
  v("namespace", c.namespace_);
}

template <class V>
void Fields(V& v, Application& a) {
  v("_id", a._id);
  v("type", a.type);
  v("blueprintContainers", a.blueprintContainers);
  v("name", a.name);
  v("tagId", a.tagId);
  v("createdAt", a.createdAt);
  v("versionCount", a.versionCount);
  v("deploymentInprogressCount", a.deploymentInprogressCount);
  v("deploymentFailCount", a.deploymentFailCount);
  v("deploymentCompleteCount", a.deploymentCompleteCount);
  v("deploymentPendingCount", a.deploymentPendingCount);
  v("workloads", a.workloads);
}

template <class V, class T>
void Fields(V& v, ListReply<T>& b) {
  v("status", b.status);
  v("msg", b.msg);
  v("data", b.data);
}

template <class V>
void Fields(V& v, BlueprintVersion& b) {
  v("_id", b._id);
  v("entityFrom", b.entityFrom);
  v("appBlueprintContainerVersions", b.appBlueprintContainerVersions);
  v("name", b.name);
  v("description", b.description);
  v("version", b.version);
  v("namespace", b.namespace_);
  v("type", b.type);
  v("lastDeploymentStatus", b.lastDeploymentStatus);
  v("lastDeployedEnvironment", b.lastDeployedEnvironment);
}

template <class V>
void Fields(V& v, BYOCClusterEntry& c) {
  v("type", c.type);
  v("status", c.status);
  v("_id", c._id);
  v("name", c.name);
  v("description", c.description);
  v("kubeConfig", c.kubeConfig);
  v("createdBy", c.createdBy);
  v("clusterConfig", c.clusterConfig);
  v("k8sVersion", c.k8sVersion);
  v("createdAt", c.createdAt);
  v("updatedAt", c.updatedAt);
  v("__v", c.__v);
}

template <class V>
void Fields(V& v, BYOCClusters& b) {
  v("status", b.status);
  v("count", b.count);
  v("clusters", b.clusters);
}

template <class V>
void Fields(V& v, Workload& w) {
  v("_id", w._id);
  v("isNewNameSpaceCreated", w.isNewNameSpaceCreated);
  v("environment", w.environment);
  v("status", w.status);
  v("statusMessage", w.statusMessage);
  v("name", w.name);
  v("applicationId", w.applicationId);
  v("blueprintId", w.blueprintId);
  v("byocclusterId", w.byocclusterId);
  v("nameSpace", w.nameSpace);
  v("blueprintUpdates", w.blueprintUpdates);
  v("createdBy", w.createdBy);
  v("deployedAt", w.deployedAt);
  v("appname", w.appname);
  v("blueprintname", w.blueprintname);
  v("byocclustername", w.byocclustername);
  v("blueprintversion", w.blueprintversion);
  v("createdAt", w.createdAt);
  v("updatedAt", w.updatedAt);
  v("__v", w.__v);
}

template <class V>
void Fields(V& v, WorkloadList& w) {
  v("status", w.status);
  v("msg", w.msg);
  v("list", w.list);
}

namespace {

std::string sessionGet(const core::Path& path) {
  return core::PrettyOrEmpty(core::BodyOrAbort(core::ApplianceClient(core::RequireSession()).Get(path)));
}

}  // namespace

Blueprints DecodeBlueprints(const std::string& answer) {
  return core::DecodeRecord<Blueprints>(core::ParseJson(answer));
}

BlueprintVersions DecodeBlueprintVersions(const std::string& answer) {
  return core::DecodeRecord<BlueprintVersions>(core::ParseJson(answer));
}

BYOCClusters DecodeBYOCClusters(const std::string& answer) {
  return core::DecodeRecord<BYOCClusters>(core::ParseJson(answer));
}

WorkloadList DecodeWorkloadList(const std::string& answer) {
  return core::DecodeRecord<WorkloadList>(core::ParseJson(answer));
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
