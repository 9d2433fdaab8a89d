#pragma once
#include <gssapi/gssapi.h>
#include <string>
#include <string_view>

namespace net::kerberos {

// Content type of a WS-Management message sealed with the Negotiate context.
inline constexpr std::string_view kSealedContentType =
    "multipart/encrypted;protocol=\"application/HTTP-SPNEGO-session-encrypted\";boundary=\"Encrypted Boundary\"";
inline constexpr std::string_view kSealedProtocol = "application/HTTP-SPNEGO-session-encrypted";

// One SOAP envelope sealed (GSS wrap with confidentiality, header kept apart
// from the data) in the multipart framing WS-Management hosts expect.
// Throws std::runtime_error.
std::string SealEnvelope(gss_ctx_id_t context, std::string_view envelope);

// The envelope(s) of a sealed body, each checked against its declared length.
// Throws std::runtime_error on a broken frame or a failed integrity check.
std::string UnsealBody(gss_ctx_id_t context, std::string_view body);

bool IsSealedContentType(std::string_view contentType);

}  // namespace net::kerberos
