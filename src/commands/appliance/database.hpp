#pragma once
// The appliance database: seeding it with a temporary container during
// setup, and running scripts in the database container.
#include <string>

#include "base/process.hpp"

namespace appliance {

// The database service of the compose file, and the name of the temporary
// container setup seeds the database in.
inline constexpr const char* kDbContainer = "db-service";

// The database service's image in a compose file: the first `image:` line
// without "#" among each `db-service:` line and the ten after it; its second
// field. Empty when there is none.
std::string findDbImage(const std::string& composeText);

// The credentials script that creates the application's database user.
std::string credentialsScript(const std::string& user, const std::string& password);

// Creates `path` anew (whatever stood there is removed first, and a link is
// never followed) with `mode` less the umask. Returns the error, empty on success.
std::string writeFreshFile(const std::string& path, const std::string& content, unsigned mode);

// The database shell in `container` on a script file inside it; the
// password reaches the container's shell through the environment only.
base::ProcessResult runDatabaseShell(const std::string& container, const std::string& user,
                                     const std::string& password, const std::string& scriptInContainer);

// Prints that it is getting ready, waits `waitDefault` seconds and runs the
// database shell on the script; a failure prints `failure` with the error and
// ends the process with status 1.
void runDatabaseScriptOrExit(const std::string& container, const std::string& user, const std::string& password,
                             const std::string& scriptInContainer, int waitDefault, const std::string& failure);

// Seeds the database below the target; false when it stopped (printed). A
// failed setup script ends the process with status 1.
bool initialiseDatabase(const std::string& target, const std::string& user, const std::string& password);

}  // namespace appliance
