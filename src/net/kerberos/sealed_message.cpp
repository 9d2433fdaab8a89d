#include "net/kerberos/sealed_message.hpp"

#include <gssapi/gssapi_ext.h>

#include <cctype>
#include <cstdint>
#include <stdexcept>

#include "net/kerberos/gss_error.hpp"
#include "base/strings.hpp"

namespace net::kerberos {
namespace {

// The leading dashes are part of the constant. A line break after it opens a part, and two more
// dashes close the body.
constexpr std::string_view kBoundary = "--Encrypted Boundary";
constexpr std::string_view kOctetStream = "\tContent-Type: application/octet-stream\r\n";

std::string wrap(gss_ctx_id_t context, std::string_view plain) {
  // The library encrypts in place, so it works on a copy. It allocates the header and padding
  // itself, and both are copied out before their buffers are released.
  std::string data(plain);
  gss_iov_buffer_desc iov[3] = {};
  iov[0].type = GSS_IOV_BUFFER_TYPE_HEADER | GSS_IOV_BUFFER_FLAG_ALLOCATE;
  iov[1].type = GSS_IOV_BUFFER_TYPE_DATA;
  iov[1].buffer = {data.size(), data.data()};
  iov[2].type = GSS_IOV_BUFFER_TYPE_PADDING | GSS_IOV_BUFFER_FLAG_ALLOCATE;
  OM_uint32 minor = 0;
  int confState = 0;
  OM_uint32 major = gss_wrap_iov(&minor, context, 1, GSS_C_QOP_DEFAULT, &confState, iov, 3);
  if (GSS_ERROR(major)) throw std::runtime_error("GSS wrap: " + GssErrorText(major, minor));
  std::string header(static_cast<const char*>(iov[0].buffer.value), iov[0].buffer.length);
  std::string padding(static_cast<const char*>(iov[2].buffer.value), iov[2].buffer.length);
  gss_release_iov_buffer(&minor, iov, 3);
  // A zero state means the data was signed but not encrypted; throwing here keeps readable text
  // off the wire.
  if (confState == 0) throw std::runtime_error("GSS wrap: no confidentiality on this context");
  // Only the header is counted, not the padding, which simply follows the data. A header of 300
  // bytes (0x12c) is written as 2c 01 00 00.
  uint32_t n = static_cast<uint32_t>(header.size());
  std::string out;
  out += static_cast<char>(n & 0xff);
  out += static_cast<char>((n >> 8) & 0xff);
  out += static_cast<char>((n >> 16) & 0xff);
  out += static_cast<char>((n >> 24) & 0xff);
  return out + header + data + padding;
}

std::string unwrap(gss_ctx_id_t context, std::string_view framed) {
  if (framed.size() < 4) throw std::runtime_error("sealed message: frame too short");
  uint32_t n = static_cast<unsigned char>(framed[0]) | static_cast<unsigned char>(framed[1]) << 8 |
               static_cast<unsigned char>(framed[2]) << 16 | static_cast<uint32_t>(static_cast<unsigned char>(framed[3])) << 24;
  // Subtracting from the size, already known to be at least 4, avoids the wrap-around that adding
  // 4 to a huge n could cause. In a frame of 100 bytes with n = 60, the data is the last 36 bytes.
  if (n > framed.size() - 4) throw std::runtime_error("sealed message: signature longer than the frame");
  std::string header(framed.substr(4, n));
  std::string data(framed.substr(4 + n));
  gss_iov_buffer_desc iov[2] = {};
  iov[0].type = GSS_IOV_BUFFER_TYPE_HEADER;
  iov[0].buffer = {header.size(), header.data()};
  iov[1].type = GSS_IOV_BUFFER_TYPE_DATA;
  iov[1].buffer = {data.size(), data.data()};
  OM_uint32 minor = 0;
  int confState = 0;
  gss_qop_t qop = 0;
  OM_uint32 major = gss_unwrap_iov(&minor, context, &confState, &qop, iov, 2);
  if (GSS_ERROR(major)) throw std::runtime_error("GSS unwrap: " + GssErrorText(major, minor));
  // The length is taken from the buffer descriptor, because the library may shorten it when it
  // removes padding.
  return std::string(static_cast<const char*>(iov[1].buffer.value), iov[1].buffer.length);
}

}  // namespace

std::string SealEnvelope(gss_ctx_id_t context, std::string_view envelope) {
  std::string out;
  out += kBoundary;
  out += "\r\n\tContent-Type: ";
  out += kSealedProtocol;
  // The declared length is that of the plain envelope, not of the sealed data; the receiver can
  // compare it after decryption.
  out += "\r\n\tOriginalContent: type=application/soap+xml;charset=UTF-8;Length=" + std::to_string(envelope.size()) +
         "\r\n";
  out += kBoundary;
  out += "\r\n";
  out += kOctetStream;
  out += wrap(context, envelope);
  out += kBoundary;
  out += "--\r\n";
  return out;
}

// Joins the plain text of all messages in the body. Each turn starts with pos on a boundary, and
// only the closing form ends the loop, so an empty or cut-off body throws instead of returning
// partial text.
std::string UnsealBody(gss_ctx_id_t context, std::string_view body) {
  std::string out;
  size_t pos = 0;
  const std::string opening = std::string(kBoundary) + "\r\n";
  for (;;) {
    if (body.substr(pos).starts_with(std::string(kBoundary) + "--")) break;
    if (!body.substr(pos).starts_with(opening)) throw std::runtime_error("sealed message: missing boundary");
    pos += opening.size();
    size_t next = body.find(opening, pos);
    // The second opening boundary ends the text part, so the length is searched for in that part
    // alone and never in sealed bytes.
    if (next == std::string_view::npos) throw std::runtime_error("sealed message: missing data part");
    std::string_view head = body.substr(pos, next - pos);
    size_t at = head.find("Length=");
    if (at == std::string_view::npos) throw std::runtime_error("sealed message: no original length");
    size_t expected = 0;
    bool digits = false;
    // Skips the 7 characters of "Length=" and reads up to the first non-digit: "Length=1234"
    // followed by a line break gives 1234.
    for (size_t i = at + 7; i < head.size() && std::isdigit(static_cast<unsigned char>(head[i])); ++i) {
      expected = expected * 10 + static_cast<size_t>(head[i] - '0');
      digits = true;
    }
    if (!digits) throw std::runtime_error("sealed message: no original length");
    pos = next + opening.size();
    if (!body.substr(pos).starts_with(kOctetStream)) throw std::runtime_error("sealed message: missing data part");
    pos += kOctetStream.size();
    // The signature length comes first; the sealed data runs to the next boundary after it.
    if (body.size() - pos < 4) throw std::runtime_error("sealed message: frame too short");
    uint32_t sig = static_cast<unsigned char>(body[pos]) | static_cast<unsigned char>(body[pos + 1]) << 8 |
                   static_cast<unsigned char>(body[pos + 2]) << 16 |
                   static_cast<uint32_t>(static_cast<unsigned char>(body[pos + 3])) << 24;
    if (sig > body.size() - pos - 4) throw std::runtime_error("sealed message: signature longer than the frame");
    // The search starts past the length field and the signature, so bytes in the signature that
    // happen to match the boundary cannot cut the frame short.
    size_t end = body.find(kBoundary, pos + 4 + sig);
    if (end == std::string_view::npos) throw std::runtime_error("sealed message: missing closing boundary");
    std::string plain = unwrap(context, body.substr(pos, end - pos));
    if (plain.size() != expected) {
      throw std::runtime_error("sealed message: length " + std::to_string(plain.size()) + " differs from the declared " +
                               std::to_string(expected));
    }
    out += plain;
    // pos now rests on the boundary after the data, which the next turn reads as the end or as the
    // start of another message.
    pos = end;
  }
  return out;
}

bool IsSealedContentType(std::string_view contentType) {
  return base::Lower(std::string(contentType)).find("protocol=\"application/http-spnego-session-encrypted\"") != std::string::npos;
}

}  // namespace net::kerberos
