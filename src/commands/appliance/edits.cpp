/*
 * Rewrites the installed env and compose files in memory, line by line, without starting a
 * process. editInstalledFiles walks a table of edits and hands each to editFile, which reads the
 * file, passes the text through editLines and replaces the file. Every edit reads its file afresh,
 * so edits to the same file build on one another.
 */
#include "commands/appliance/edits.hpp"

#include "commands/appliance/installation.hpp"
#include "base/files.hpp"
#include "base/lines.hpp"

namespace appliance {

// Text before the marker survives, which keeps YAML indentation and list dashes. With target
// "/opt/appliance/", the line "  - /opt/korvel/shared" becomes "  -
// /opt/appliance/shared:/opt/korvel/shared".
std::string editLines(const std::string& content, const std::string& marker, const std::string& replacement,
                      bool anchored) {
  return base::EditLines(content, [&](std::string_view line) -> std::optional<std::string> {
    size_t hit = line.find(marker);
    if (hit == std::string_view::npos || (anchored && hit != 0)) return std::nullopt;
    return std::string(line.substr(0, hit)) + replacement;
  });
}

std::string editFile(const std::string& path, const std::string& marker, const std::string& replacement,
                     bool anchored) {
  base::FileRead in = base::ReadWholeFile(path);
  // Returning here keeps a failed read from replacing the file with empty content.
  if (!in.error.empty()) return in.error;
  // Owner-only: both edited files hold the database password.
  return base::ReplaceFile(path, editLines(in.content, marker, replacement, anchored), 0600,
                           base::ReplacedMode::Given);
}

bool editInstalledFiles(const std::string& target, const std::string& user, const std::string& password) {
  const std::string env = target + "/korvelenv";
  const std::string compose = target + "/kvctl-compose.yaml";
  struct Edit {
    const std::string& file;
    std::string marker;
    std::string replacement;
    bool anchored;
    const char* success;
    const char* failure;
  };
  // Env keys are anchored so that "DB_USER=" leaves a line such as "OLD_DB_USER=x" alone. Compose
  // markers stand behind indentation and cannot be. The two volume entries join `target` and a
  // relative path directly, so `target` must end in "/".
  const Edit edits[] = {
      {env, "DB_URL_WITH_PORT=", "DB_URL_WITH_PORT=db-service:27017", true,
       ">>>> Updated DB_URL_WITH_PORT in environment file ", ">>>> Failed to update DB_URL_WITH_PORT in"},
      {env, "DB_USER=", "DB_USER=" + user, true, ">>>> Updated DB Username in envfile ",
       ">>>> Failed to update DB's username in "},
      {env, "DB_PASSWORD=", "DB_PASSWORD=" + password, true, ">>>> Updated DB Password in envfile",
       ">>>> Failed to update DB's password in "},
      {compose, "MONGO_INITDB_ROOT_USERNAME", "MONGO_INITDB_ROOT_USERNAME: " + user, false,
       ">>>> Updated DB Username in composefile", ">>>> Failed to update DB's username in "},
      {compose, "MONGO_INITDB_ROOT_PASSWORD", "MONGO_INITDB_ROOT_PASSWORD: " + password, false,
       ">>>> Updated DB Password in composefile", ">>>> Failed to update DB's password in "},
      {compose, "/opt/korvel/shared", target + "shared:/opt/korvel/shared", false,
       ">>>> Updated Target Location in compose file ", ">>>> Failed to update Target location in "},
      {compose, "/opt/korvel/mongodb-vol", target + "mongodb/data/db:/data/db", false,
       ">>>> Updated Target Location in compose file ", ">>>> Failed to update Target location in "},
  };
  for (const Edit& e : edits) {
    // The first failure ends the loop. Edits already written stay, and the message names the file
    // but not the cause.
    if (!editFile(e.file, e.marker, e.replacement, e.anchored).empty()) {
      say(e.failure, e.file);
      return false;
    }
    say(e.success);
  }
  return true;
}

}  // namespace appliance
