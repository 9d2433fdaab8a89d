// com_err.h has no C++ guard of its own; it must come first, inside extern "C".
extern "C" {
#include <com_err.h>
}

#include "net/kerberos/login.hpp"

#include <cerrno>

#include <gssapi/gssapi_ext.h>
#include <krb5.h>
#include <profile.h>

#include <stdexcept>

#include "net/kerberos/gss_error.hpp"

namespace net::kerberos {

using net::FailureKind;
using net::TransportError;

// Codes not listed come out as Protocol, which the security-context step in the transport reads as
// "nothing more specific known". Errno values and Kerberos codes share one switch because the
// library returns both through the same integer.
FailureKind KrbFailureKind(long code) {
  switch (code) {
    case KRB5_KDC_UNREACH:
    case KRB5_REALM_CANT_RESOLVE:
    case KRB5_REALM_UNKNOWN:
      return FailureKind::Unreachable;
    case ETIMEDOUT:
      return FailureKind::Timeout;
    case KRB5KDC_ERR_PREAUTH_FAILED:
    case KRB5KRB_AP_ERR_BAD_INTEGRITY:
    case KRB5KDC_ERR_C_PRINCIPAL_UNKNOWN:
    case KRB5KDC_ERR_S_PRINCIPAL_UNKNOWN:
    case KRB5KDC_ERR_CLIENT_REVOKED:
    case KRB5KDC_ERR_KEY_EXP:
    case KRB5KDC_ERR_POLICY:
    case KRB5KRB_AP_ERR_TKT_EXPIRED:
    // A missing or exhausted credential cache counts as refused credentials, as there is no ticket
    // to present.
    case KRB5_CC_NOTFOUND:
    case KRB5_FCC_NOFILE:
    case KRB5_CC_END:
      return FailureKind::Authentication;
    case ENOMEM:
    case KRB5_CONFIG_BADFORMAT:
      return FailureKind::LocalResource;
    default:
      return FailureKind::Protocol;
  }
}


// Why not gss_acquire_cred_with_password and KRB5_CONFIG: the GSS mechanism
// builds its krb5 contexts from the process environment, which cannot differ
// per thread. The KDC exchanges therefore run here on a krb5 context made
// from this login's own profile, and the GSS layer only reads the resulting
// private MEMORY cache, which needs no configuration.
struct Login::Krb {
  krb5_context ctx = nullptr;
  krb5_ccache cache = nullptr;  // private MEMORY cache
  // The cache goes first because destroying it needs the context. krb5_cc_destroy also wipes the
  // tickets, where a plain close would leave them in the process's memory cache.
  ~Krb() {
    if (cache != nullptr) krb5_cc_destroy(ctx, cache);
    if (ctx != nullptr) krb5_free_context(ctx);
  }
  // Must be asked of the context on which the call failed, as that context holds the detailed
  // message for the code.
  std::string Text(krb5_error_code code) const {
    const char* m = krb5_get_error_message(ctx, code);
    std::string s = m != nullptr ? m : "Kerberos error " + std::to_string(code);
    krb5_free_error_message(ctx, m);
    return s;
  }
  [[noreturn]] void Fail(const std::string& what, krb5_error_code code) const {
    throw TransportError(KrbFailureKind(code), what + ": " + Text(code));
  }
};

namespace {

// Frees a principal on every way out of Open. The context is borrowed and must outlive it: Open
// declares its principals after the login that owns the context, so they are destroyed first when
// an exception unwinds.
struct Principal {
  krb5_context ctx;
  krb5_principal p = nullptr;
  ~Principal() {
    if (p != nullptr) krb5_free_principal(ctx, p);
  }
};

std::string unparse(krb5_context ctx, krb5_const_principal p) {
  char* name = nullptr;
  if (krb5_unparse_name(ctx, p, &name) != 0) return "";
  std::string s = name;
  krb5_free_unparsed_name(ctx, name);
  return s;
}

// The caller owns the returned context. When creation fails there is no context to ask for a
// message, so the text comes from com_err's error_message, which needs only the code.
krb5_context newContext(const std::string& config) {
  krb5_context ctx = nullptr;
  if (config.empty()) {
    krb5_error_code code = krb5_init_context(&ctx);
    if (code != 0) throw std::runtime_error("Kerberos init: " + std::string(error_message(code)));
    return ctx;
  }
  profile_t profile = nullptr;
  const_profile_filespec_t files[] = {config.c_str(), nullptr};
  long perr = profile_init(files, &profile);
  if (perr != 0) {
    throw TransportError(FailureKind::LocalResource, "Kerberos configuration " + config + ": " + error_message(perr));
  }
  krb5_error_code code = krb5_init_context_profile(profile, 0, &ctx);
  // The context keeps its own copy of the profile, so this one is released whether or not the
  // context was made.
  profile_release(profile);
  if (code != 0) throw std::runtime_error("Kerberos init: " + std::string(error_message(code)));
  return ctx;
}

}  // namespace

std::unique_ptr<Login> Login::Open(const LoginOptions& o) {
  std::unique_ptr<Login> login(new Login());
  login->krb_ = std::make_unique<Krb>();
  Krb& k = *login->krb_;
  k.ctx = newContext(o.krb5Config);

  if (krb5_error_code code = krb5_cc_new_unique(k.ctx, "MEMORY", nullptr, &k.cache)) {
    k.Fail("Kerberos memory cache", code);
  }

  Principal client{k.ctx};
  if (!o.ccache.empty()) {
    krb5_ccache file = nullptr;
    if (krb5_error_code code = krb5_cc_resolve(k.ctx, ("FILE:" + o.ccache).c_str(), &file)) {
      k.Fail("Kerberos credential cache " + o.ccache, code);
    }
    krb5_error_code code = krb5_cc_get_principal(k.ctx, file, &client.p);
    if (code == 0) code = krb5_cc_initialize(k.ctx, k.cache, client.p);
    if (code == 0) code = krb5_cc_copy_creds(k.ctx, file, k.cache);
    krb5_cc_close(k.ctx, file);
    if (code != 0) k.Fail("Kerberos credential cache " + o.ccache, code);
  } else {
    if (o.user.empty()) throw std::runtime_error("Kerberos login: no user given");
    std::string name = o.user.find('@') == std::string::npos && !o.realm.empty() ? o.user + "@" + o.realm : o.user;
    if (krb5_error_code code = krb5_parse_name(k.ctx, name.c_str(), &client.p)) {
      k.Fail("Kerberos user " + name, code);
    }
    krb5_get_init_creds_opt* opt = nullptr;
    krb5_error_code code = krb5_get_init_creds_opt_alloc(k.ctx, &opt);
    if (code == 0) code = krb5_get_init_creds_opt_set_out_ccache(k.ctx, opt, k.cache);
    krb5_creds creds{};
    if (code == 0) {
      code = krb5_get_init_creds_password(k.ctx, &creds, client.p, o.password.c_str(), nullptr, nullptr, 0,
                                          nullptr, opt);
      if (code == 0) krb5_free_cred_contents(k.ctx, &creds);
    }
    std::string text = code != 0 ? k.Text(code) : "";
    if (opt != nullptr) krb5_get_init_creds_opt_free(k.ctx, opt);
    if (code != 0) throw TransportError(KrbFailureKind(code), "Kerberos login for " + unparse(k.ctx, client.p) + ": " + text);
  }
  login->client_ = unparse(k.ctx, client.p);

  // The service ticket is fetched now, with this login's configuration, so
  // that the GSS layer finds it in the cache and never needs a KDC itself.
  Principal server{k.ctx};
  const krb5_data* realm = krb5_princ_realm(k.ctx, client.p);
  if (krb5_error_code code = krb5_build_principal(k.ctx, &server.p, realm->length, realm->data, "HTTP",
                                                   o.host.c_str(), static_cast<char*>(nullptr))) {
    k.Fail("Kerberos service principal", code);
  }
  login->service_ = unparse(k.ctx, server.p);
  krb5_creds in{};
  in.client = client.p;
  in.server = server.p;
  krb5_creds* out = nullptr;
  if (krb5_error_code code = krb5_get_credentials(k.ctx, 0, k.cache, &in, &out)) {
    k.Fail("Kerberos ticket for " + login->service_, code);
  }
  krb5_free_creds(k.ctx, out);

  OM_uint32 minor = 0;
  std::string cacheName = std::string("MEMORY:") + krb5_cc_get_name(k.ctx, k.cache);
  gss_key_value_element_desc element{"ccache", cacheName.c_str()};
  gss_key_value_set_desc store{1, &element};
  gss_name_t clientName = GSS_C_NO_NAME;
  gss_buffer_desc clientText{login->client_.size(), login->client_.data()};
  OM_uint32 major = gss_import_name(&minor, &clientText, PrincipalNameType(), &clientName);
  if (GSS_ERROR(major)) throw std::runtime_error("Kerberos name " + login->client_ + ": " + GssErrorText(major, minor));
  gss_OID_set_desc mechs{1, SpnegoMech()};
  major = gss_acquire_cred_from(&minor, clientName, GSS_C_INDEFINITE, &mechs, GSS_C_INITIATE, &store,
                                &login->cred_, nullptr, nullptr);
  OM_uint32 ignored = 0;
  gss_release_name(&ignored, &clientName);
  if (GSS_ERROR(major)) throw std::runtime_error("Kerberos credential: " + GssErrorText(major, minor));

  gss_buffer_desc serviceText{login->service_.size(), login->service_.data()};
  major = gss_import_name(&minor, &serviceText, PrincipalNameType(), &login->target_);
  if (GSS_ERROR(major)) {
    throw std::runtime_error("Kerberos name " + login->service_ + ": " + GssErrorText(major, minor));
  }
  return login;
}

// This body runs before the members are destroyed, so the GSS credential is released while the
// memory cache behind it still exists.
Login::~Login() {
  OM_uint32 minor = 0;
  if (target_ != GSS_C_NO_NAME) gss_release_name(&minor, &target_);
  if (cred_ != GSS_C_NO_CREDENTIAL) gss_release_cred(&minor, &cred_);
}

}  // namespace net::kerberos
