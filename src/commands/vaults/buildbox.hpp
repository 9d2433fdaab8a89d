#pragma once
// How buildbox settings are written for the appliance.
#include <string>

namespace vaults {

// "linux"/"windows" in any case become "Linux"/"Windows"; anything else is kept.
std::string normaliseOsType(const std::string& value);
// "ssh"/"winrm" in any case become "SSH"/"WinRM"; anything else is kept.
std::string normaliseConnectionType(const std::string& value);

}  // namespace vaults
