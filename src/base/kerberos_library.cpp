// The Kerberos libraries are loaded at the first Kerberos login, or with the
// HTTP library, which uses them too, not at every start. Each function below
// stands in for the library's own and hands the call on.

// com_err.h has no C++ guard of its own; it must come first, inside extern "C".
extern "C" {
#include <com_err.h>
}

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_ext.h>
#include <krb5.h>
#include <profile.h>

#include <cstdarg>

#include "base/shared_library.hpp"

#if !defined(KVCTL_GSSAPI_LIBRARY) || !defined(KVCTL_KRB5_LIBRARY) || !defined(KVCTL_COM_ERR_LIBRARY)
#error "KVCTL_GSSAPI_LIBRARY, KVCTL_KRB5_LIBRARY and KVCTL_COM_ERR_LIBRARY name the Kerberos libraries (sonames)"
#endif

#define KVCTL_GSS(name) KVCTL_FORWARD_FROM(KVCTL_GSSAPI_LIBRARY, name)
#define KVCTL_KRB5(name) KVCTL_FORWARD_FROM(KVCTL_KRB5_LIBRARY, name)

extern "C" {

OM_uint32 gss_import_name(OM_uint32* minor, gss_buffer_t text, gss_OID type, gss_name_t* name) {
  KVCTL_GSS(gss_import_name)(minor, text, type, name);
}
OM_uint32 gss_release_name(OM_uint32* minor, gss_name_t* name) {
  KVCTL_GSS(gss_release_name)(minor, name);
}
OM_uint32 gss_acquire_cred_from(OM_uint32* minor, gss_name_t name, OM_uint32 time, gss_OID_set mechs,
                                gss_cred_usage_t usage, gss_const_key_value_set_t store, gss_cred_id_t* cred,
                                gss_OID_set* actual, OM_uint32* timeRec) {
  KVCTL_GSS(gss_acquire_cred_from)(minor, name, time, mechs, usage, store, cred, actual, timeRec);
}
OM_uint32 gss_release_cred(OM_uint32* minor, gss_cred_id_t* cred) {
  KVCTL_GSS(gss_release_cred)(minor, cred);
}
OM_uint32 gss_init_sec_context(OM_uint32* minor, gss_cred_id_t cred, gss_ctx_id_t* ctx, gss_name_t target,
                               gss_OID mech, OM_uint32 reqFlags, OM_uint32 time, gss_channel_bindings_t bindings,
                               gss_buffer_t input, gss_OID* actualMech, gss_buffer_t output, OM_uint32* retFlags,
                               OM_uint32* timeRec) {
  KVCTL_GSS(gss_init_sec_context)
  (minor, cred, ctx, target, mech, reqFlags, time, bindings, input, actualMech, output, retFlags, timeRec);
}
OM_uint32 gss_delete_sec_context(OM_uint32* minor, gss_ctx_id_t* ctx, gss_buffer_t output) {
  KVCTL_GSS(gss_delete_sec_context)(minor, ctx, output);
}
OM_uint32 gss_display_status(OM_uint32* minor, OM_uint32 status, int type, gss_OID mech, OM_uint32* messageContext,
                             gss_buffer_t text) {
  KVCTL_GSS(gss_display_status)(minor, status, type, mech, messageContext, text);
}
OM_uint32 gss_release_buffer(OM_uint32* minor, gss_buffer_t buffer) {
  KVCTL_GSS(gss_release_buffer)(minor, buffer);
}
OM_uint32 gss_wrap_iov(OM_uint32* minor, gss_ctx_id_t ctx, int confReq, gss_qop_t qop, int* confState,
                       gss_iov_buffer_desc* iov, int count) {
  KVCTL_GSS(gss_wrap_iov)(minor, ctx, confReq, qop, confState, iov, count);
}
OM_uint32 gss_unwrap_iov(OM_uint32* minor, gss_ctx_id_t ctx, int* confState, gss_qop_t* qop, gss_iov_buffer_desc* iov,
                         int count) {
  KVCTL_GSS(gss_unwrap_iov)(minor, ctx, confState, qop, iov, count);
}
OM_uint32 gss_release_iov_buffer(OM_uint32* minor, gss_iov_buffer_desc* iov, int count) {
  KVCTL_GSS(gss_release_iov_buffer)(minor, iov, count);
}

krb5_error_code krb5_init_context(krb5_context* ctx) {
  KVCTL_KRB5(krb5_init_context)(ctx);
}
krb5_error_code krb5_init_context_profile(struct _profile_t* profile, krb5_flags flags, krb5_context* ctx) {
  KVCTL_KRB5(krb5_init_context_profile)(profile, flags, ctx);
}
void krb5_free_context(krb5_context ctx) {
  KVCTL_KRB5(krb5_free_context)(ctx);
}
const char* krb5_get_error_message(krb5_context ctx, krb5_error_code code) {
  KVCTL_KRB5(krb5_get_error_message)(ctx, code);
}
void krb5_free_error_message(krb5_context ctx, const char* message) {
  KVCTL_KRB5(krb5_free_error_message)(ctx, message);
}
long profile_init(const_profile_filespec_t* files, profile_t* profile) {
  KVCTL_KRB5(profile_init)(files, profile);
}
void profile_release(profile_t profile) {
  KVCTL_KRB5(profile_release)(profile);
}
krb5_error_code krb5_parse_name(krb5_context ctx, const char* name, krb5_principal* principal) {
  KVCTL_KRB5(krb5_parse_name)(ctx, name, principal);
}
krb5_error_code krb5_unparse_name(krb5_context ctx, krb5_const_principal principal, char** name) {
  KVCTL_KRB5(krb5_unparse_name)(ctx, principal, name);
}
void krb5_free_unparsed_name(krb5_context ctx, char* name) {
  KVCTL_KRB5(krb5_free_unparsed_name)(ctx, name);
}
void krb5_free_principal(krb5_context ctx, krb5_principal principal) {
  KVCTL_KRB5(krb5_free_principal)(ctx, principal);
}
// The components after the realm, up to a null pointer, are handed on as
// the library's own list form takes them.
krb5_error_code krb5_build_principal(krb5_context ctx, krb5_principal* principal, unsigned int realmLength,
                                     const char* realm, ...) {
  static auto* const real = base::LibraryFunction<decltype(::krb5_build_principal_alloc_va)>(
      KVCTL_KRB5_LIBRARY, "krb5_build_principal_alloc_va");
  va_list components;
  va_start(components, realm);
  krb5_error_code code = real(ctx, principal, realmLength, realm, components);
  va_end(components);
  return code;
}
krb5_error_code krb5_cc_resolve(krb5_context ctx, const char* name, krb5_ccache* cache) {
  KVCTL_KRB5(krb5_cc_resolve)(ctx, name, cache);
}
krb5_error_code krb5_cc_new_unique(krb5_context ctx, const char* type, const char* hint, krb5_ccache* cache) {
  KVCTL_KRB5(krb5_cc_new_unique)(ctx, type, hint, cache);
}
krb5_error_code krb5_cc_initialize(krb5_context ctx, krb5_ccache cache, krb5_principal principal) {
  KVCTL_KRB5(krb5_cc_initialize)(ctx, cache, principal);
}
krb5_error_code krb5_cc_get_principal(krb5_context ctx, krb5_ccache cache, krb5_principal* principal) {
  KVCTL_KRB5(krb5_cc_get_principal)(ctx, cache, principal);
}
const char* krb5_cc_get_name(krb5_context ctx, krb5_ccache cache) {
  KVCTL_KRB5(krb5_cc_get_name)(ctx, cache);
}
krb5_error_code krb5_cc_copy_creds(krb5_context ctx, krb5_ccache from, krb5_ccache to) {
  KVCTL_KRB5(krb5_cc_copy_creds)(ctx, from, to);
}
krb5_error_code krb5_cc_close(krb5_context ctx, krb5_ccache cache) {
  KVCTL_KRB5(krb5_cc_close)(ctx, cache);
}
krb5_error_code krb5_cc_destroy(krb5_context ctx, krb5_ccache cache) {
  KVCTL_KRB5(krb5_cc_destroy)(ctx, cache);
}
krb5_error_code krb5_get_init_creds_opt_alloc(krb5_context ctx, krb5_get_init_creds_opt** options) {
  KVCTL_KRB5(krb5_get_init_creds_opt_alloc)(ctx, options);
}
void krb5_get_init_creds_opt_free(krb5_context ctx, krb5_get_init_creds_opt* options) {
  KVCTL_KRB5(krb5_get_init_creds_opt_free)(ctx, options);
}
krb5_error_code krb5_get_init_creds_opt_set_out_ccache(krb5_context ctx, krb5_get_init_creds_opt* options,
                                                       krb5_ccache cache) {
  KVCTL_KRB5(krb5_get_init_creds_opt_set_out_ccache)(ctx, options, cache);
}
krb5_error_code krb5_get_init_creds_password(krb5_context ctx, krb5_creds* creds, krb5_principal client,
                                             const char* password, krb5_prompter_fct prompter, void* data,
                                             krb5_deltat start, const char* service,
                                             krb5_get_init_creds_opt* options) {
  KVCTL_KRB5(krb5_get_init_creds_password)(ctx, creds, client, password, prompter, data, start, service, options);
}
krb5_error_code krb5_get_credentials(krb5_context ctx, krb5_flags options, krb5_ccache cache, krb5_creds* in,
                                     krb5_creds** out) {
  KVCTL_KRB5(krb5_get_credentials)(ctx, options, cache, in, out);
}
void krb5_free_cred_contents(krb5_context ctx, krb5_creds* creds) {
  KVCTL_KRB5(krb5_free_cred_contents)(ctx, creds);
}
void krb5_free_creds(krb5_context ctx, krb5_creds* creds) {
  KVCTL_KRB5(krb5_free_creds)(ctx, creds);
}

const char* error_message(long code) {
  KVCTL_FORWARD_FROM(KVCTL_COM_ERR_LIBRARY, error_message)(code);
}

}  // extern "C"
#undef KVCTL_KRB5
#undef KVCTL_GSS
