#pragma once
#include <string>

namespace appliance {

// Waits of the database steps. KV_DB_WAIT_SECONDS (a whole number >= 0)
// replaces every one of them; otherwise each lasts its own default.
void waitSeconds(int defaultSeconds);

// The image registry's account number that marks the appliance's own image
// lines: KV_REGISTRY_ACCOUNT, or the built-in default.
std::string registryAccount();

}  // namespace appliance
