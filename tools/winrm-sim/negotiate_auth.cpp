/*
 * Authenticates requests with GSS-API and seals or unseals their envelopes. A request with a token
 * sets up a security context, which is stored under the client's address and port; later requests
 * on that connection may come without a token and use the stored context. Accept hands the session
 * on in the outcome, and Wrap uses it to answer sealed requests sealed and plain ones plain. One
 * mutex guards the lists and the map, while each session has its own for the context.
 */
#include "winrm-sim/negotiate_auth.hpp"

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_ext.h>
#include <gssapi/gssapi_krb5.h>

#include <cctype>
#include <stdexcept>

#include "base/base64.hpp"
#include "net/kerberos/gss_error.hpp"
#include "net/kerberos/sealed_message.hpp"

namespace winrmsim {

// One accepted security context; answers on its connection are sealed with it.
struct NegotiateAuthenticator::Session {
  gss_ctx_id_t ctx = GSS_C_NO_CONTEXT;
  std::string principal;
  std::mutex mutex;  // wrap/unwrap advance sequence numbers
  // Runs when the last holder lets go, so ForgetContexts can drop the map entry while a request in
  // progress still uses the context. A failed handshake may leave no context to delete.
  ~Session() {
    OM_uint32 minor = 0;
    if (ctx != GSS_C_NO_CONTEXT) gss_delete_sec_context(&minor, &ctx, GSS_C_NO_BUFFER);
  }
};

namespace {

// What Wrap needs for one accepted request.
struct Accepted {
  std::shared_ptr<NegotiateAuthenticator::Session> session;
  bool seal = false;
};

std::string header(const AuthRequest& r, const std::string& name) {
  auto it = r.headers.find(name);
  return it == r.headers.end() ? "" : it->second;
}

// Only s is lower-cased, so prefix must be given in lower case or it can never match.
bool startsWithNoCase(const std::string& s, const std::string& prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

// Takes mutex_, so callers must not hold it. The challenge has to stay the first header, because
// Accept overwrites headers[0] when a failed handshake still produced a token for the client.
AuthOutcome NegotiateAuthenticator::refuse(const std::string& why) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    refusals_.push_back(why);
  }
  AuthOutcome out;
  out.status = 401;
  out.headers.push_back({"WWW-Authenticate", "Negotiate"});
  out.body = why;
  out.contentType = "text/plain";
  return out;
}

namespace {

std::string connectionKey(const AuthRequest& r) { return r.remoteAddr + ":" + std::to_string(r.remotePort); }

}  // namespace

NegotiateAuthenticator::NegotiateAuthenticator(NegotiateOptions options) : options_(std::move(options)) {}
NegotiateAuthenticator::~NegotiateAuthenticator() = default;

std::vector<std::string> NegotiateAuthenticator::Refusals() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return refusals_;
}

void NegotiateAuthenticator::ForgetContexts() {
  std::lock_guard<std::mutex> lock(mutex_);
  byConnection_.clear();
}

std::vector<std::string> NegotiateAuthenticator::Principals() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return principals_;
}

AuthOutcome NegotiateAuthenticator::Accept(const AuthRequest& request) {
  const std::string auth = header(request, "authorization");
  const bool sealed = net::kerberos::IsSealedContentType(header(request, "content-type"));

  // The connection's own context authenticates a message without a token,
  // as on a Windows host: sealed with it, or plain where plain is allowed.
  // A new connection has none and is refused.
  if (auth.empty()) {
    std::shared_ptr<Session> session;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = byConnection_.find(connectionKey(request));
      if (it != byConnection_.end()) session = it->second;
    }
    if (!session) return refuse(sealed ? "no security context on this connection" : "Negotiate authentication required");
    AuthOutcome out;
    if (!sealed) {
      if (!options_.allowUnencrypted) return refuse("unencrypted messages are not allowed");
      out.accepted = true;
      out.envelope = request.body;
      out.user = session->principal;
      out.context = std::make_shared<Accepted>(Accepted{session, false});
      return out;
    }
    try {
      std::lock_guard<std::mutex> lock(session->mutex);
      // A body that cannot be unsealed throws; the session's lock is released before the handler
      // below turns the error into a refusal.
      out.envelope = net::kerberos::UnsealBody(session->ctx, request.body);
    } catch (const std::exception& e) {
      return refuse(e.what());
    }
    out.accepted = true;
    out.user = session->principal;
    out.context = std::make_shared<Accepted>(Accepted{session, true});
    return out;
  }

  if (!startsWithNoCase(auth, "negotiate ")) return refuse("Negotiate authentication required");
  // 10 is the length of the prefix just tested, including its blank.
  std::string token = base::Base64Decode(auth.substr(10));

  OM_uint32 minor = 0;
  // Names the configured keytab as the source of the acceptor's keys, instead of the process's
  // default one. The structures point to strings and arrays owned elsewhere, which must last until
  // the credential is acquired.
  gss_key_value_element_desc element{"keytab", options_.keytab.c_str()};
  gss_key_value_set_desc store{1, &element};
  // Negotiate on Windows takes raw Kerberos tokens as well as SPNEGO ones.
  gss_OID_desc both[2] = {*net::kerberos::SpnegoMech(), *gss_mech_krb5};
  gss_OID_set_desc mechs{2, both};
  gss_cred_id_t cred = GSS_C_NO_CREDENTIAL;
  OM_uint32 major = gss_acquire_cred_from(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, &mechs, GSS_C_ACCEPT, &store, &cred,
                                          nullptr, nullptr);
  if (GSS_ERROR(major)) return refuse(net::kerberos::GssErrorText(major, minor));

  auto session = std::make_shared<Session>();
  gss_buffer_desc in{token.size(), token.data()};
  gss_buffer_desc outToken = GSS_C_EMPTY_BUFFER;
  gss_name_t source = GSS_C_NO_NAME;
  // The context goes straight into the session, so each early return below frees a partly built
  // one through the destructor. The input buffer only points into token.
  major = gss_accept_sec_context(&minor, &session->ctx, cred, &in, GSS_C_NO_CHANNEL_BINDINGS, &source, nullptr,
                                 &outToken, nullptr, nullptr, nullptr);
  OM_uint32 ignored = 0;
  gss_release_cred(&ignored, &cred);
  // Copied before the buffer is released. A failed handshake can yield a token too, so this
  // happens ahead of the check of major.
  std::string reply(static_cast<const char*>(outToken.value), outToken.length);
  gss_release_buffer(&ignored, &outToken);
  if (major != GSS_S_COMPLETE) {
    // Kerberos needs one leg; anything else is a refusal.
    if (source != GSS_C_NO_NAME) gss_release_name(&ignored, &source);
    AuthOutcome out = refuse(GSS_ERROR(major) ? net::kerberos::GssErrorText(major, minor) : "incomplete handshake");
    if (!reply.empty()) out.headers[0].second = "Negotiate " + base::Base64Encode(reply);
    return out;
  }
  gss_buffer_desc name = GSS_C_EMPTY_BUFFER;
  gss_display_name(&ignored, source, &name, nullptr);
  std::string principal(static_cast<const char*>(name.value), name.length);
  gss_release_buffer(&ignored, &name);
  gss_release_name(&ignored, &source);
  session->principal = principal;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    principals_.push_back(principal);
    // Stored before the body is looked at, because a client that sends the handshake alone relies
    // on finding the context with its next request. A new handshake on the same connection
    // replaces the earlier context.
    byConnection_[connectionKey(request)] = session;
  }

  AuthOutcome out;
  out.headers.push_back({"WWW-Authenticate", "Negotiate " + base::Base64Encode(reply)});
  if (request.body.empty()) {
    // The handshake alone: the envelope follows sealed on this connection.
    out.status = 200;
    // accepted stays false, so the host returns the token and status 200 but passes no envelope on
    // for handling.
    return out;
  }
  if (sealed) {
    return refuse("a sealed message needs a completed security context first");
  }
  if (!options_.allowUnencrypted) return refuse("unencrypted messages are not allowed");
  out.accepted = true;
  out.envelope = request.body;
  out.user = principal;
  out.context = std::make_shared<Accepted>(Accepted{session, false});
  return out;
}

WireReply NegotiateAuthenticator::Wrap(const AuthOutcome& accepted, const std::string& envelope) {
  // The cast is unchecked, so the outcome must come from this class's Accept, which puts nothing
  // but an Accepted into context.
  auto state = std::static_pointer_cast<Accepted>(accepted.context);
  WireReply reply;
  // The host already sent the accepted answer's headers.
  if (!state || !state->seal) {
    reply.body = envelope;
    reply.contentType = "application/soap+xml;charset=UTF-8";
    return reply;
  }
  // The same lock as for unsealing, as both advance the one context.
  std::lock_guard<std::mutex> lock(state->session->mutex);
  reply.body = net::kerberos::SealEnvelope(state->session->ctx, envelope);
  reply.contentType = std::string(net::kerberos::kSealedContentType);
  return reply;
}

}  // namespace winrmsim
