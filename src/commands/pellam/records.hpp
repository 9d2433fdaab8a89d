#pragma once
// What the deployment service answers about application blueprints, their
// versions, the clusters brought by the customer and the workloads, and the
// name lookups built on those lists. Names match exactly and case-sensitively.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json_util.hpp"

namespace pellam {

struct DeploymentRef {
  std::string _id;
  std::string lastDeploymentStatus;
};

struct BlueprintContainer {
  std::string _id;
  std::vector<DeploymentRef> deployments;
  int64_t deploymentInprogressCount = 0, deploymentFailCount = 0, deploymentCompleteCount = 0;
  std::string name, version, namespace_;
};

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

// The service's answer for a list: a flag, a message and the items.
template <class T>
struct ListReply {
  bool status = false;
  std::vector<T> data;
  std::string msg;
};

using Blueprints = ListReply<Application>;

struct BlueprintVersion {
  std::string _id;
  std::string entityFrom;
  core::json appBlueprintContainerVersions = core::json::array();
  std::string name, description, version, namespace_, type, lastDeploymentStatus, lastDeployedEnvironment;
};

using BlueprintVersions = ListReply<BlueprintVersion>;

struct BYOCClusterEntry {
  std::string type, status, _id, name, description, kubeConfig, createdBy, clusterConfig, k8sVersion;
  std::string createdAt, updatedAt;
  int64_t __v = 0;
};

struct BYOCClusters {
  bool status = false;
  std::vector<BYOCClusterEntry> clusters;
  int64_t count = 0;
};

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

struct WorkloadList {
  bool status = false;
  std::vector<Workload> list;
  std::string msg;
};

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
