// The vault service (credential store) and the buildbox validation request.
// Secrets are kept but never answered: every answer shows a vault's public
// view only.
#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "appliance-sim/routes.hpp"
#include "appliance-sim/replies.hpp"

namespace sim {
namespace {

using ojson = nlohmann::ordered_json;

// The trailing slash is part of the base: appending "([^/]+)" to it matches exactly one more
// segment, the vault id.
constexpr const char* kVaultPath = "/api/vault-service/v1/vault/";
constexpr int kDefaultPageSize = 10;

// One row of the type table, which drives both the checks on creation and what answers leave out.
// A name in `secrets` has to be spelled as in `members`, because publicView compares it with the
// stored keys; an empty list hides nothing.
struct Kind {
  const char* type;
  std::vector<const char*> members;  // required texts of vaultPayload
  std::vector<const char*> secrets;  // kept, never answered
};

// Built once on first use and not changed afterwards, so a pointer to a row stays valid and two
// vaults have the same type exactly when their `kind` pointers are equal.
const std::vector<Kind>& kinds() {
  static const std::vector<Kind> k = {
      {"aws", {"awsSecretKey", "awsAccessKey"}, {"awsSecretKey"}},
      {"password", {"username", "password"}, {"password"}},
      {"sshkey", {"sshkey"}, {"sshkey"}},
      {"azure", {"tenantId", "clientId", "subscriptionId", "clientSecret", "clientUrl"}, {"clientSecret"}},
      {"dynatrace", {"environmentId", "apiToken", "paasToken"}, {"apiToken", "paasToken"}},
      {"newRelic", {"licenseKey"}, {"licenseKey"}},
      {"dataDog", {"apiKey"}, {"apiKey"}},
      {"redhat", {"username", "password", "poolId"}, {"password"}},
      {"gke", {"gkeProjectName", "gkeConfigFile"}, {"gkeConfigFile"}},
      {"json", {"json"}, {"json"}},
      {"kerberosConfig", {"domainRealm", "domainUsername", "domainPassword", "kerberosConfig"}, {"domainPassword"}},
      {"dockerConfig", {"dockerConfig"}, {"dockerConfig"}},
      {"buildBox", {"port", "host", "vaultId", "buildBoxUsername", "connectionType", "osType"}, {}},
      {"containerRegistry", {"registryType", "server", "vaultId"}, {}},
  };
  return k;
}

// The match is exact, case included: "sshkey" is found, "sshKey" gives nullptr.
const Kind* findKind(const std::string& type) {
  for (const auto& k : kinds()) {
    if (type == k.type) return &k;
  }
  return nullptr;
}

// id() and name() read `stored` through the const operator[], which needs the key to exist.
// createVault sets both texts before a Vault is built.
struct Vault {
  ojson stored;  // everything, secrets included
  const Kind* kind;
  std::string id() const { return stored["_id"].get<std::string>(); }
  std::string name() const { return stored["name"].get<std::string>(); }
};

// Reached through Appliance::State, with Appliance::mutex() held for as long as a reference,
// pointer or iterator into `vaults` is used.
struct VaultState {
  std::vector<Vault> vaults;  // in creation order
};

// Copies the top-level members in stored order and skips the kind's secrets. A "password" vault
// thus answers its username, _id and dates, but has no password member at all, not even a blank
// one.
ojson publicView(const Vault& v) {
  ojson out = ojson::object();
  for (auto it = v.stored.begin(); it != v.stored.end(); ++it) {
    bool secret = std::any_of(v.kind->secrets.begin(), v.kind->secrets.end(),
                              [&](const char* s) { return it.key() == s; });
    if (!secret) out[it.key()] = it.value();
  }
  return out;
}

// Works on its own copies, so lowering in place leaves the callers' texts alone. The cast to
// unsigned char matters because std::tolower is undefined for negative values.
bool equalFold(std::string a, std::string b) {
  auto low = [](std::string& s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  };
  low(a);
  low(b);
  return a == b;
}

// A port given as decimal text, 0-65535; -1 when it is not one.
long parsePort(const std::string& text) {
  // Five digits at most keeps std::stol from overflowing. "00080" gives 80, "65536" passes the
  // digit check but gives -1, and so do "+80" and " 80".
  if (text.empty() || text.size() > 5) return -1;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
  }
  long p = std::stol(text);
  return p <= 65535 ? p : -1;
}

// The pointer goes into the vector, so it holds only until a vault is added or erased; callers
// keep the mutex while they use it.
Vault* findById(VaultState& st, const std::string& id) {
  for (auto& v : st.vaults) {
    if (v.id() == id) return &v;
  }
  return nullptr;
}

// An absent parameter gives `def`; one that is empty, not all digits or longer than six digits
// gives -1, which listVaults refuses along with 0. The length limit also keeps (page - 1) * limit
// small, below 10^12.
long queryLong(const httplib::Request& req, const char* key, long def) {
  if (!req.has_param(key)) return def;
  const std::string v = req.get_param_value(key);
  if (v.empty() || v.size() > 6 || !std::all_of(v.begin(), v.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    return -1;
  }
  return std::stol(v);
}

// Checks the body before taking the mutex, then checks the rest against the stored vaults. The
// record joins the list only at the end, so a refusal at any step leaves the list as it was.
void createVault(Appliance& a, const httplib::Request& req, httplib::Response& res) {
  // With exceptions turned off, malformed JSON comes back as a discarded value, which is not an
  // object and so gets the same 400.
  auto body = ojson::parse(req.body, nullptr, false);
  if (!body.is_object()) return Refuse(res, 400, "Request body must be a JSON object");
  if (!body.contains("name") || !body["name"].is_string() || body["name"].get<std::string>().empty()) {
    return Refuse(res, 400, "name is required");
  }
  if (!body.contains("type") || !body["type"].is_string()) return Refuse(res, 400, "type is required");
  const Kind* kind = findKind(body["type"].get<std::string>());
  if (kind == nullptr) return Refuse(res, 400, "Unsupported vault type " + body["type"].get<std::string>());
  if (!body.contains("vaultPayload") || !body["vaultPayload"].is_object()) {
    return Refuse(res, 400, "vaultPayload is required");
  }
  ojson payload = body["vaultPayload"];
  // Presence and type are checked here, so the later get<std::string>() calls on these members
  // cannot throw. An empty text passes.
  for (const char* m : kind->members) {
    if (!payload.contains(m) || !payload[m].is_string()) {
      return Refuse(res, 400, std::string("vaultPayload.") + m + " must be a string");
    }
  }
  const std::string name = body["name"].get<std::string>();

  std::lock_guard<std::mutex> lock(a.mutex());
  auto& st = a.State<VaultState>();
  // A name has to be unique within its kind only: an "aws" and a "json" vault may both be called
  // "main".
  for (const auto& v : st.vaults) {
    if (v.name() == name && v.kind == kind) {
      return Refuse(res, 409, "Vault with name '" + name + "' already exists");
    }
  }
  ojson stored = {{"_id", a.NewId()}, {"name", name}, {"type", kind->type}, {"discriminator", kind->type},
                  {"userId", "u-0001"}};
  // Like a schema-bound store, only the kind's own members are kept: stray
  // members must not overwrite the record's own or reach other clients.
  for (const char* m : kind->members) stored[m] = payload[m];
  // The port arrives as text and replaces the copy made by the loop above, so "8080" is stored and
  // answered as the number 8080.
  if (std::string(kind->type) == "buildBox") {
    long port = parsePort(payload["port"].get<std::string>());
    if (port < 0) return Refuse(res, 400, "vaultPayload.port must be a port number");
    stored["port"] = port;  // kept as a number, as the appliance stores it
    stored["prerequisitesCheckStatus"] = "notStarted";
    stored["prerequisitesCheckTime"] = nullptr;
  }
  // This member is optional and so not in the kind's list. When it is absent or not a text the
  // record gets an empty text, so each kerberosConfig record has the member.
  if (std::string(kind->type) == "kerberosConfig") {
    const bool given = payload.contains("domainControllerIP") && payload["domainControllerIP"].is_string();
    stored["domainControllerIP"] = given ? payload["domainControllerIP"] : ojson("");
  }
  // Only kinds with a vaultId member get here. An empty text means no credential vault; any other
  // has to name a vault already stored, of whatever type.
  if (stored.contains("vaultId") && !stored["vaultId"].get<std::string>().empty() &&
      findById(st, stored["vaultId"].get<std::string>()) == nullptr) {
    return Refuse(res, 400, "Credential vault " + stored["vaultId"].get<std::string>() + " not found");
  }
  // Read once so that both dates of a new vault are equal.
  const std::string now = NowIso();
  stored["createdAt"] = now;
  stored["updatedAt"] = now;
  stored["__v"] = 0;
  // `stored` has been moved from after this, so the answer is built from the vector's last
  // element.
  st.vaults.push_back(Vault{std::move(stored), kind});
  Reply(res, 201, publicView(st.vaults.back()).dump());
}

// Filters first and pages afterwards, so totalCount and totalPages describe the whole filtered
// list, not the page sent.
void listVaults(Appliance& a, const httplib::Request& req, httplib::Response& res) {
  long limit = queryLong(req, "limit", kDefaultPageSize);
  long page = queryLong(req, "page", 1);
  if (limit <= 0) return Refuse(res, 400, "limit must be a positive number");
  if (page <= 0) return Refuse(res, 400, "page must be a positive number");
  const std::string filter = req.get_param_value("filter");
  const std::string osType = req.get_param_value("type");
  const bool withDependencies = req.get_param_value("dependencies") == "true";

  std::lock_guard<std::mutex> lock(a.mutex());
  auto& st = a.State<VaultState>();
  // Pointers avoid copying records that carry secrets; they stay valid because the lock is held
  // until the answer is built.
  std::vector<const Vault*> matched;
  for (const auto& v : st.vaults) {
    // The query's "filter" is compared with the vault's type, while its "type" is compared with
    // osType, ignoring case. A vault without osType drops out as soon as "type" is given.
    if (!filter.empty() && v.stored["type"] != filter) continue;
    if (!osType.empty() && !(v.stored.contains("osType") && equalFold(v.stored["osType"].get<std::string>(), osType))) {
      continue;
    }
    matched.push_back(&v);
  }
  ojson items = ojson::array();
  // Page 3 with limit 10 starts at index 20. A page past the end gives an empty list and still a
  // 200.
  for (size_t i = static_cast<size_t>((page - 1) * limit); i < matched.size() && items.size() < static_cast<size_t>(limit); ++i) {
    ojson item = publicView(*matched[i]);
    if (withDependencies) item["dependencies"] = {{"nodes", ojson::array()}};
    items.push_back(std::move(item));
  }
  long total = static_cast<long>(matched.size());
  // The division rounds up: 21 matches with limit 10 give 30 / 10 = 3 pages, and no matches give 9
  // / 10 = 0.
  ojson out = {{"limit", limit},
               {"totalCount", total},
               {"totalPages", (total + limit - 1) / limit},
               {"currentPage", page},
               {"vaults", std::move(items)}};
  Reply(res, 200, out.dump());
}

// Connects to nothing: it checks the request, then marks the stored box as in progress and answers
// 202.
void validateBuildBox(Appliance& a, const httplib::Request& req, httplib::Response& res) {
  auto body = nlohmann::json::parse(req.body, nullptr, false);
  if (!body.is_object()) return Refuse(res, 400, "Request body must be a JSON object");
  // The port is expected as text here although the stored box holds a number. Username and name
  // only have to be texts; they are not compared with the box.
  for (const char* m : {"host", "port", "vaultId", "osType", "connectionType", "username", "id", "name", "type"}) {
    if (!body.contains(m) || !body[m].is_string()) return Refuse(res, 400, std::string(m) + " must be a string");
  }
  if (body["type"] != "buildBox") return Refuse(res, 400, "type must be buildBox");
  if (parsePort(body["port"].get<std::string>()) <= 0) return Refuse(res, 400, "port must be a port number");
  if (body["osType"] != "Linux" && body["osType"] != "Windows") {
    return Refuse(res, 400, "osType must be Linux or Windows");
  }
  if (body["connectionType"] != "SSH" && body["connectionType"] != "WinRM") {
    return Refuse(res, 400, "connectionType must be SSH or WinRM");
  }
  std::lock_guard<std::mutex> lock(a.mutex());
  auto& st = a.State<VaultState>();
  // Both vaults are looked up and their types checked before anything is written, so a refusal
  // leaves the box's status alone. An id of another type is answered like an unknown one.
  Vault* box = findById(st, body["id"].get<std::string>());
  if (box == nullptr || box->stored["type"] != "buildBox") return Refuse(res, 404, "Buildbox vault not found");
  Vault* ssh = findById(st, body["vaultId"].get<std::string>());
  if (ssh == nullptr || ssh->stored["type"] != "sshkey") return Refuse(res, 400, "SSH vault not found");
  box->stored["prerequisitesCheckStatus"] = "inProgress";
  box->stored["prerequisitesCheckTime"] = NowIso();
  Reply(res, 202, ojson{{"status", true}, {"message", "Validation started"}}.dump());
}

}  // namespace

// The handlers keep a reference to the appliance, so it has to outlive the routes registered on
// it.
void RegisterVaultRoutes(Appliance& a) {
  const std::string base = kVaultPath;
  auto create = [&a](const httplib::Request& req, httplib::Response& res) { createVault(a, req, res); };
  a.Post(base, create);
  a.Post(base + "/", create);  // registry vaults are posted to the path with a second slash
  a.Get(base, [&a](const httplib::Request& req, httplib::Response& res) { listVaults(a, req, res); });

  a.Get(base + "([^/]+)", [&a](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(a.mutex());
    Vault* v = findById(a.State<VaultState>(), req.matches[1]);
    if (v == nullptr) return Refuse(res, 404, "Vault not found");
    Reply(res, 200, publicView(*v).dump());
  });

  // Vaults that name the erased one in vaultId stay as they are; a later validateBuildBox with
  // that id gets a 400.
  a.Delete(base + "([^/]+)", [&a](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(a.mutex());
    auto& vaults = a.State<VaultState>().vaults;
    auto it = std::find_if(vaults.begin(), vaults.end(), [&](const Vault& v) { return v.id() == req.matches[1]; });
    if (it == vaults.end()) return Refuse(res, 404, "Vault not found");
    vaults.erase(it);
    Reply(res, 200, R"({"status":true,"message":"Vault deleted successfully"})");
  });

  a.Post("/api/transform-service-linux/validateBuildBox",
         [&a](const httplib::Request& req, httplib::Response& res) { validateBuildBox(a, req, res); });
}

}  // namespace sim
