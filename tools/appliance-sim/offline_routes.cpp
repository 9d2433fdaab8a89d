// Offline discovery: the tool download by OS type and the upload of result
// archives, refused the way the appliance refuses what it cannot import.
#include <httplib.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "appliance-sim/offline_state.hpp"
#include "appliance-sim/routes.hpp"

namespace sim {
namespace {

// 1 MiB, 1048576 bytes: the largest archive whose content is kept with its upload record.
constexpr size_t kKeptContent = 1024 * 1024;

std::string refusal(const std::string& message) {
  return nlohmann::json{{"status", false}, {"message", message}}.dump();
}

// Judges by the two leading bytes, gzip 1f 8b or zip "PK", so data shorter than two bytes never
// matches. An osType other than linux or windows accepts either format. The unsigned casts matter
// where char is signed, as 0x8b would otherwise compare as a negative number.
bool looksLike(const std::string& osType, const std::string& data) {
  const bool gzip = data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x1f &&
                    static_cast<unsigned char>(data[1]) == 0x8b;
  const bool zip = data.size() >= 2 && data[0] == 'P' && data[1] == 'K';
  if (osType == "linux") return gzip;
  if (osType == "windows") return zip;
  return gzip || zip;
}

// Cuts at both kinds of slash, since a client may send a Windows path: C:\out\res.zip gives
// res.zip. A name without a slash comes back whole.
std::string baseName(const std::string& name) {
  size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

// Takes the mutex itself, so a caller must not already hold it. A second archive for the same
// osType replaces the first.
void SetOfflineTool(Appliance& a, const std::string& osType, std::string archive) {
  std::lock_guard<std::mutex> lock(a.mutex());
  a.State<OfflineState>().tools[osType] = std::move(archive);
}

// Does not lock here, because SetOfflineTool locks for each archive. With both files unreadable
// the result is "tools.tar.gz winkvtoolpy.zip"; an empty result means both were loaded.
std::string LoadOfflineTools(Appliance& a, const std::string& folder) {
  std::string missing;
  for (const auto& [os, file] : {std::pair{"linux", "tools.tar.gz"}, std::pair{"windows", "winkvtoolpy.zip"}}) {
    std::ifstream in(folder + "/" + file, std::ios::binary);
    if (!in) {
      missing += missing.empty() ? file : std::string(" ") + file;
      continue;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    SetOfflineTool(a, os, ss.str());
  }
  return missing;
}

// The upload handler compares this with the name left after baseName, so pass it without a folder.
void RefuseOfflineUpload(Appliance& a, const std::string& name) {
  std::lock_guard<std::mutex> lock(a.mutex());
  a.State<OfflineState>().refused.insert(name);
}

// Returns a copy made under the mutex, so the caller can go through it while further uploads
// arrive.
std::vector<OfflineUpload> OfflineUploads(Appliance& a) {
  std::lock_guard<std::mutex> lock(a.mutex());
  return a.State<OfflineState>().uploads;
}

void RegisterOfflineRoutes(Appliance& a) {
  a.Get("/api/v0/user/kvtool/download", [&a](const httplib::Request& req, httplib::Response& res) {
    const std::string os = req.get_header_value("kvostype");
    if (os != "linux" && os != "windows") {
      Reply(res, 400, refusal("kvostype must be linux or windows"));
      return;
    }
    // Held until the reply has its copy of the archive, because `it` points into the shared map.
    std::lock_guard<std::mutex> lock(a.mutex());
    auto& tools = a.State<OfflineState>().tools;
    auto it = tools.find(os);
    if (it == tools.end()) {
      Reply(res, 404, refusal("discovery tool for " + os + " is not available"));
      return;
    }
    res.status = 200;
    res.set_content(it->second, "application/octet-stream");
  });

  // Read as it arrives: a result archive can be larger than the memory worth
  // spending on it; only its size and first kKeptContent bytes are kept.
  a.PostStream("/api/v0/offline/discover/upload", [&a](const httplib::Request& req, httplib::Response& res,
                                                        const httplib::ContentReader& reader) {
    // Reads the rest of the body and drops it, so the client can finish sending before it gets the
    // refusal.
    auto drain = [&] { reader([](const char*, size_t) { return true; }); };
    if (req.get_header_value("offlinediscovery") != "true") {
      drain();
      Reply(res, 400, refusal("offlinediscovery header must be true"));
      return;
    }
    const std::string os = req.get_header_value("kvostype");
    if (os.empty()) {
      drain();
      Reply(res, 400, refusal("kvostype header is required"));
      return;
    }
    // Shared by the two reader callbacks. The content callback is not told which part its bytes
    // belong to, so `field` carries the name over from the part header.
    bool haveFile = false;
    std::string field, filename, head;
    size_t size = 0;
    if (req.is_multipart_form_data()) {
      reader(
          [&](const httplib::MultipartFormData& part) {
            field = part.name;
            if (field == "file" && !haveFile) {
              haveFile = true;
              filename = part.filename;
            }
            return true;
          },
          [&](const char* data, size_t n) {
            if (field != "file") return true;
            size += n;
            // Keeps at most one byte more than the limit, so the subtraction cannot wrap. With
            // 1048000 bytes in head and a chunk of 16384, 577 are appended; head then holds
            // 1048577 and later chunks only add to size.
            if (head.size() <= kKeptContent) head.append(data, std::min(n, kKeptContent + 1 - head.size()));
            return true;
          });
    } else {
      drain();
    }
    if (!haveFile) {
      Reply(res, 400, refusal("multipart field 'file' is required"));
      return;
    }
    const std::string declared = req.get_header_value("kv-content-length");
    // Compared as text, so a missing header or one with leading zeros is refused too. The size is
    // counted from the stream and is known only once the body has been read.
    if (declared != std::to_string(size)) {
      Reply(res, 400, refusal("kv-content-length does not match the uploaded file"));
      return;
    }
    // Taken only after the body has been read, so a slow upload does not hold up handlers that
    // need the mutex.
    std::lock_guard<std::mutex> lock(a.mutex());
    auto& state = a.State<OfflineState>();
    const std::string name = baseName(filename);
    // Tested before the format, so a name on the list gets 422 whatever the file contains.
    if (state.refused.count(name) != 0) {
      Reply(res, 422, refusal("Failed to import offline discovery data from " + name));
      return;
    }
    if (!looksLike(os, head)) {
      Reply(res, 400, refusal("Uploaded file is not a " + os + " discovery result archive"));
      return;
    }
    // Stores the file name as sent, while the reply carries the base name. Above the limit head is
    // just a beginning, so the content is left empty and the size alone tells how large the
    // archive was.
    OfflineUpload up{filename, os, req.get_header_value("wavename"), req.get_header_value("kvuserid"), size,
                     size <= kKeptContent ? head : ""};
    state.uploads.push_back(std::move(up));
    Reply(res, 200,
          nlohmann::json{{"status", true}, {"message", "Offline discovery data uploaded successfully"}, {"file", name}}
              .dump());
  });
}

}  // namespace sim
