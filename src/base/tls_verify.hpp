#pragma once
// KV_TLS_VERIFY: every TLS peer (the appliance, WinRM hosts) is verified
// unless it is "false".

namespace base {

bool TlsVerifyEnabled();

}  // namespace base
