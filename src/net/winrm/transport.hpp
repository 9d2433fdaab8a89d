#pragma once
#include <string>

namespace net::winrm {

struct TransportReply {
  long status = 0;
  std::string contentType;
  std::string body;  // the SOAP envelope, already unwrapped when the transport encrypts
};

// Carries one SOAP envelope to the host and brings back its answer. The shell
// client does not care how: Basic over HTTPS, or Negotiate with or without
// message encryption.
class Transport {
 public:
  virtual ~Transport() = default;
  // Throws std::runtime_error with a readable text when the exchange fails.
  virtual TransportReply Post(const std::string& envelope) = 0;
};

}  // namespace net::winrm
