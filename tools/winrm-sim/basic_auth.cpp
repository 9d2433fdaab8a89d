#include <openssl/crypto.h>

#include "base/base64.hpp"
#include "winrm-sim/authenticator.hpp"

namespace winrmsim {

AuthOutcome BasicAuthenticator::Accept(const AuthRequest& request) {
  AuthOutcome out;
  auto it = request.headers.find("authorization");
  if (it != request.headers.end() && it->second.size() > 6 &&
      (it->second.compare(0, 6, "Basic ") == 0 || it->second.compare(0, 6, "basic ") == 0)) {
    std::string pair = base::Base64Decode(it->second.substr(6));
    std::string expected = user_ + ":" + password_;
    if (pair.size() == expected.size() && CRYPTO_memcmp(pair.data(), expected.data(), pair.size()) == 0) {
      out.accepted = true;
      out.envelope = request.body;
      out.user = user_;
      return out;
    }
  }
  out.status = 401;
  out.headers.push_back({"WWW-Authenticate", "Basic realm=\"WSMAN\""});
  return out;
}

}  // namespace winrmsim
