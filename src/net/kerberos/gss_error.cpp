#include "net/kerberos/gss_error.hpp"

namespace net::kerberos {
namespace {

void appendStatus(std::string& out, OM_uint32 code, int type, gss_OID mech) {
  OM_uint32 ctx = 0;
  do {
    OM_uint32 minor = 0;
    gss_buffer_desc text = GSS_C_EMPTY_BUFFER;
    // One code can carry several messages: the library moves ctx on and zeroes it after the last.
    if (GSS_ERROR(gss_display_status(&minor, code, type, mech, &ctx, &text))) return;
    std::string piece(static_cast<const char*>(text.value), text.length);
    gss_release_buffer(&minor, &text);
    if (piece.empty() || piece == "Unknown error") continue;
    if (!out.empty()) out += "; ";
    out += piece;
  } while (ctx != 0);
}

}  // namespace

std::string GssErrorText(OM_uint32 major, OM_uint32 minor, gss_OID mech) {
  std::string out;
  appendStatus(out, major, GSS_C_GSS_CODE, GSS_C_NO_OID);
  if (minor != 0) appendStatus(out, minor, GSS_C_MECH_CODE, mech);
  return out.empty() ? "GSS-API failure" : out;
}

gss_OID SpnegoMech() {
  static gss_OID_desc spnego = {6, const_cast<char*>("\x2b\x06\x01\x05\x05\x02")};
  return &spnego;
}

gss_OID PrincipalNameType() {
  static gss_OID_desc principal = {10, const_cast<char*>("\x2a\x86\x48\x86\xf7\x12\x01\x02\x02\x01")};
  return &principal;
}

}  // namespace net::kerberos
