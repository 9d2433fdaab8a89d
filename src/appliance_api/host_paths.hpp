#pragma once
#include <string>

namespace appliance_api {

// The appliance commands write to fixed places of the host (/root, /home,
// /opt, /tmp). KV_HOST_ROOT, when set, puts all of them below that directory
// instead, so a trial run or a test never touches the real system.
std::string HostPath(const std::string& absolute);

}  // namespace appliance_api
