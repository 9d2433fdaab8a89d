#pragma once
// KV_TLS_VERIFY: every TLS peer (the appliance, WinRM hosts) is verified
// unless it is "false".

namespace core {

bool TlsVerifyEnabled();

}  // namespace core
