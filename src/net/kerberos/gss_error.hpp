#pragma once
#include <gssapi/gssapi.h>
#include <string>

namespace net::kerberos {

// The GSS-API's own text for a major/minor status pair, "; "-joined.
std::string GssErrorText(OM_uint32 major, OM_uint32 minor, gss_OID mech = GSS_C_NO_OID);

// The SPNEGO mechanism (1.3.6.1.5.5.2).
gss_OID SpnegoMech();

// The Kerberos principal name type (1.2.840.113554.1.2.2.1), the value of
// the library's GSS_KRB5_NT_PRINCIPAL_NAME: a variable of a library opened
// on first use cannot be read at start.
gss_OID PrincipalNameType();

}  // namespace net::kerberos
