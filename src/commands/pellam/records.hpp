#pragma once
// What the deployment service answers about application blueprints, their
// versions, the clusters brought by the customer (and the one sent to
// register), the workloads, deployments, containers and GitOps commits,
// each with its members; and the name lookups built on those lists. Names
// match exactly and case-sensitively.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_record.hpp"
#include "base/json_util.hpp"

namespace pellam {

struct DeploymentRef {
  std::string _id;
  std::string lastDeploymentStatus;
};

template <class V>
void Fields(V& v, DeploymentRef& r) {
  v("_id", r._id);
  v("lastDeploymentStatus", r.lastDeploymentStatus);
}

struct BlueprintContainer {
  std::string _id;
  std::vector<DeploymentRef> deployments;
  int64_t deploymentInprogressCount = 0, deploymentFailCount = 0, deploymentCompleteCount = 0;
  std::string name, version, namespace_;
};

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

struct Application {
  std::string _id;
  std::string type;
  std::vector<BlueprintContainer> blueprintContainers;
  std::string name;
  std::string tagId;
  std::string createdAt;  // RFC 3339, not looked into
  int64_t versionCount = 0, deploymentInprogressCount = 0, deploymentFailCount = 0,
          deploymentCompleteCount = 0, deploymentPendingCount = 0, workloads = 0;
};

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

// The service's answer for a list: a flag, a message and the items.
template <class T>
struct ListReply {
  bool status = false;
  std::vector<T> data;
  std::string msg;
};

template <class V, class T>
void Fields(V& v, ListReply<T>& b) {
  v("status", b.status);
  v("msg", b.msg);
  v("data", b.data);
}

using Blueprints = ListReply<Application>;

struct BlueprintVersion {
  std::string _id;
  std::string entityFrom;
  base::json appBlueprintContainerVersions = base::json::array();
  std::string name, description, version, namespace_, type, lastDeploymentStatus, lastDeployedEnvironment;
};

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

using BlueprintVersions = ListReply<BlueprintVersion>;

struct BYOCClusterEntry {
  std::string type, status, _id, name, description, kubeConfig, createdBy, clusterConfig, k8sVersion;
  std::string createdAt, updatedAt;
  int64_t __v = 0;
};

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

struct BYOCClusters {
  bool status = false;
  std::vector<BYOCClusterEntry> clusters;
  int64_t count = 0;
};

template <class V>
void Fields(V& v, BYOCClusters& b) {
  v("status", b.status);
  v("count", b.count);
  v("clusters", b.clusters);
}

struct Workload {
  std::string _id;
  bool isNewNameSpaceCreated = false;
  std::string environment, status;
  std::vector<std::string> statusMessage;
  std::string name, applicationId, blueprintId, byocclusterId, nameSpace, blueprintUpdates, createdBy;
  std::string deployedAt;
  std::string appname, blueprintname, byocclustername, blueprintversion;
  std::string createdAt, updatedAt;
  int64_t __v = 0;
};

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

struct WorkloadList {
  bool status = false;
  std::vector<Workload> list;
  std::string msg;
};

template <class V>
void Fields(V& v, WorkloadList& w) {
  v("status", w.status);
  v("msg", w.msg);
  v("list", w.list);
}

// A Kubernetes object's name, as the deployment service nests it.
struct ObjectMeta {
  std::string name;
};

template <class V>
void Fields(V& v, ObjectMeta& m) {
  v("name", m.name);
}

// A deployment of a blueprint version, and one of its containers.
struct Deployment {
  std::string _id;
  ObjectMeta metadata;
};

template <class V>
void Fields(V& v, Deployment& d) {
  v("_id", d._id);
  v("metadata", d.metadata);
}

struct ContainerEntry {
  std::string _id;
  ObjectMeta metadata;
  std::string imageUrl;
};

template <class V>
void Fields(V& v, ContainerEntry& c) {
  v("_id", c._id);
  v("metadata", c.metadata);
  v("imageUrl", c.imageUrl);
}

// The service's answer listing deployments or containers.
template <class T>
struct KubeList {
  std::vector<T> list;
};

template <class V, class T>
void Fields(V& v, KubeList<T>& l) {
  v("list", l.list);
}

// A cluster as addBYOCCluster registers it.
struct BYOCCluster {
  std::string name, description, type, kubeConfig, createdBy, status, clusterConfig, k8sVersion;
};

template <class V>
void Fields(V& v, BYOCCluster& c) {
  v("name", c.name);
  v("description", c.description);
  v("type", c.type);
  v("kubeConfig", c.kubeConfig);
  v("createdBy", c.createdBy);
  v("status", c.status);
  v("clusterConfig", c.clusterConfig);
  v("k8sVersion", c.k8sVersion);
}

// A commit to an EKS blueprint's GitOps repository.
struct GitOpsCommit {
  std::string _id, userId, eksBlueprintId, applicationName, appBlueprintId, appBlueprintVersionId, applicationPath,
      applicationNamespace;
  base::Timestamp timeWhenUpdated;
  int64_t __v = 0;
};

template <class V>
void Fields(V& v, GitOpsCommit& c) {
  v("_id", c._id);
  v("userId", c.userId);
  v("eksBlueprintId", c.eksBlueprintId);
  v("applicationName", c.applicationName);
  v("appBlueprintId", c.appBlueprintId);
  v("appBlueprintVersionId", c.appBlueprintVersionId);
  v("applicationPath", c.applicationPath);
  v("applicationNamespace", c.applicationNamespace);
  v("timeWhenUpdated", c.timeWhenUpdated);
  v("__v", c.__v);
}

// Decoders: members that match are filled; anything that is not JSON, or
// not an object, gives an empty record.
Blueprints DecodeBlueprints(const std::string& answer);
BlueprintVersions DecodeBlueprintVersions(const std::string& answer);
BYOCClusters DecodeBYOCClusters(const std::string& answer);
WorkloadList DecodeWorkloadList(const std::string& answer);

// Each reads the session (fatal "Not Logged in" when missing) and sends one GET.
Blueprints getBlueprintApplications();
BlueprintVersions GetBlueprintVersions(const std::string& applicationId);
BYOCClusters getClusters();
WorkloadList getWorkloadList(const std::string& applicationId);

// A lookup's outcome: the id, or the error naming what was missing.
struct Lookup {
  std::string id;
  std::string error;
  bool ok() const { return error.empty(); }
};

// First match in the server's order.
Lookup GetAppBlueprintId(const std::string& name);
Lookup GetAppBlueprintVersionId(const std::string& applicationId, const std::string& version);
// The namespace of the first version entry named `name`; "" when none.
std::string GetAppBlueprintNamespace(const std::string& applicationId, const std::string& name);

// The matching rules, on lists already fetched.
template <class List, class Pred>
const typename List::value_type* FirstWhere(const List& list, Pred pred) {
  for (const auto& item : list) {
    if (pred(item)) return &item;
  }
  return nullptr;
}
template <class List, class Pred>
const typename List::value_type* LastWhere(const List& list, Pred pred) {
  const typename List::value_type* found = nullptr;
  for (const auto& item : list) {
    if (pred(item)) found = &item;
  }
  return found;
}

// The `_id` of the last application / version (by `version`) / cluster
// with that name, or "" when none: the searches of the deployment commands.
std::string lastApplicationId(const Blueprints& apps, const std::string& name);
std::string lastVersionId(const BlueprintVersions& versions, const std::string& version);
std::string lastClusterId(const BYOCClusters& clusters, const std::string& name);

}  // namespace pellam
