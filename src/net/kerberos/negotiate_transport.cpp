#include "net/kerberos/negotiate_transport.hpp"

#include <curl/curl.h>
#include <gssapi/gssapi.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string_view>

#include "base/base64.hpp"
#include "base/host_limits.hpp"
#include "net/kerberos/gss_error.hpp"
#include "net/kerberos/sealed_message.hpp"
#include "net/winrm/curl_post.hpp"

namespace net::kerberos {
namespace {

using net::FailureKind;
using net::TransportError;

struct Answer {
  long status = 0;
  std::string contentType;
  std::string negotiate;  // token of the last "WWW-Authenticate: Negotiate <token>", decoded
  std::string body;
};

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* a = static_cast<Answer*>(user);
  if (a->body.size() + size * n > base::HostOutputLimitBytes()) return 0;  // a limit of ours: the transfer ends
  a->body.append(data, size * n);
  return size * n;
}

std::string trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    // The casts matter: tolower is undefined for negative values, which a plain char above 127 can
    // become.
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

size_t onHeader(char* data, size_t size, size_t n, void* user) {
  auto* a = static_cast<Answer*>(user);
  std::string_view line(data, size * n);
  if (line.starts_with("HTTP/")) {
    a->contentType.clear();
    a->negotiate.clear();
  } else if (startsWithNoCase(line, "content-type:")) {
    a->contentType = trim(line.substr(13));
  } else if (startsWithNoCase(line, "www-authenticate:")) {
    std::string value = trim(line.substr(17));
    if (startsWithNoCase(value, "negotiate ")) a->negotiate = base::Base64Decode(trim(value.substr(10)));
  }
  return size * n;
}

// Owns one GSS security context. It starts empty, is created by the first Step and is updated in
// place by later ones.
struct Context {
  gss_ctx_id_t ctx = GSS_C_NO_CONTEXT;
  bool complete = false;
  ~Context() {
    OM_uint32 minor = 0;
    if (ctx != GSS_C_NO_CONTEXT) gss_delete_sec_context(&minor, &ctx, GSS_C_NO_BUFFER);
  }
  // Next token to send; throws on a GSS failure.
  std::string Step(const Login& login, const std::string* input) {
    OM_uint32 minor = 0;
    gss_buffer_desc in = GSS_C_EMPTY_BUFFER;
    if (input != nullptr) in = {input->size(), const_cast<char*>(input->data())};
    gss_buffer_desc out = GSS_C_EMPTY_BUFFER;
    // With mutual authentication the context stays incomplete until the host's own token has been
    // checked, and Post relies on that to know the host is proven. Confidentiality and integrity
    // are needed for sealing over http.
    OM_uint32 flags = GSS_C_MUTUAL_FLAG | GSS_C_SEQUENCE_FLAG | GSS_C_CONF_FLAG | GSS_C_INTEG_FLAG;
    OM_uint32 major = gss_init_sec_context(&minor, login.Credential(), &ctx, login.Target(), SpnegoMech(), flags, 0,
                                           GSS_C_NO_CHANNEL_BINDINGS, input != nullptr ? &in : GSS_C_NO_BUFFER,
                                           nullptr, &out, nullptr, nullptr);
    // The token is copied and the library's buffer released before the status is judged, so the
    // throw below leaks nothing.
    std::string token(static_cast<const char*>(out.value), out.length);
    gss_release_buffer(&minor, &out);
    if (GSS_ERROR(major)) {
      // Kerberos codes are negative but minor is unsigned: -1765328228 arrives as 2529639068.
      // Going through int32_t restores the sign; a direct cast to a 64-bit long would match no
      // case in KrbFailureKind.
      FailureKind kind = KrbFailureKind(static_cast<long>(static_cast<int32_t>(minor)));
      // Protocol is also the answer for unlisted codes, so here it is reported as Authentication;
      // more specific kinds such as Unreachable pass through.
      throw TransportError(kind == FailureKind::Protocol ? FailureKind::Authentication : kind,
                           "Kerberos/SPNEGO security context for " + login.ServicePrincipal() + ": " +
                               GssErrorText(major, minor));
    }
    complete = major == GSS_S_COMPLETE;
    return token;
  }
};

}  // namespace

// One handle serves the transport's whole life, since its connection pool holds the authenticated
// connection.
struct NegotiateTransport::Curl {
  CURL* h = nullptr;
  ~Curl() {
    if (h != nullptr) curl_easy_cleanup(h);
  }
};

// Stored in the transport only once its context is complete, so a non-null session_ can always
// seal and unseal.
struct NegotiateTransport::Session {
  Context context;
};

NegotiateTransport::NegotiateTransport(NegotiateOptions options) : options_(std::move(options)) {
  net::winrm::CurlGlobalInit();
  // The service ticket must be for the same host that the URL names, so any login.host given by
  // the caller is overwritten.
  options_.login.host = options_.host;
  curl_ = std::make_unique<Curl>();
  curl_->h = curl_easy_init();
  if (curl_->h == nullptr) throw std::runtime_error("cannot create an HTTP client");
}

// Defined here because the unique_ptr members need the full Curl and Session types to delete them.
NegotiateTransport::~NegotiateTransport() = default;

std::string NegotiateTransport::Url() const {
  // A colon marks an IPv6 literal, which needs brackets to keep it apart from the port: "::1"
  // becomes "[::1]".
  std::string host = options_.host.find(':') != std::string::npos ? "[" + options_.host + "]" : options_.host;
  return std::string(options_.https ? "https" : "http") + "://" + host + ":" + std::to_string(options_.port) + "/wsman";
}

namespace {

Answer exchange(CURL* h, const std::string& url, const NegotiateOptions& o, const std::string& body,
                const std::string& contentType, const std::string* token) {
  Answer a;
  char errbuf[CURL_ERROR_SIZE] = {};
  curl_easy_reset(h);
  net::winrm::SetCurlPost(h, url, body, errbuf, o.verifyTls);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &a);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &a);
  long timeoutMs = o.timeoutSeconds * 1000;
  if (o.deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*o.deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      throw TransportError(FailureKind::Timeout, "Post \"" + url + "\": deadline exceeded (per-host time-out)");
    }
    timeoutMs = std::min<long>(timeoutMs, static_cast<long>(left.count()));
  }
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
  net::winrm::IdleWatch idle;
  net::winrm::SetCurlIdleTimeout(h, idle);
  if (!o.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, o.caFile.c_str());
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, ("Content-Type: " + contentType).c_str());
  headers = curl_slist_append(headers, "Expect:");
  if (token != nullptr) headers = curl_slist_append(headers, ("Authorization: Negotiate " + base::Base64Encode(*token)).c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  CURLcode rc = curl_easy_perform(h);
  curl_slist_free_all(headers);
  if (rc != CURLE_OK) {
    std::string why = net::winrm::CurlFailureText(h, rc, errbuf);
    if (rc == CURLE_COULDNT_RESOLVE_HOST) why = "lookup " + o.host + ": " + why;
    if (idle.fired) why = idle.Text();
    throw TransportError(idle.fired ? FailureKind::Timeout : net::winrm::CurlFailureKind(h, rc),
                         "Post \"" + url + "\": " + why);
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &a.status);
  return a;
}

}  // namespace

namespace {

// The answer to a message sent under an established context: unsealed over
// http, where anything else would be unprotected.
net::winrm::TransportReply readAnswer(const Answer& a, const Context& context, bool https, const std::string& url) {
  const std::string soap = "application/soap+xml;charset=UTF-8";
  if (https) return {a.status, a.contentType, a.body};
  // Over http an unsealed answer passes only with an empty body, so a bare status still reaches
  // the caller. The unsealed text is returned as SOAP, since the received content type describes
  // the sealed wrapping.
  if (!IsSealedContentType(a.contentType)) {
    if (a.body.empty()) return {a.status, a.contentType, ""};
    throw TransportError(FailureKind::Protocol, "HTTP " + std::to_string(a.status) + " from " + url +
                                                    ": the answer was not encrypted over plain http");
  }
  return {a.status, soap, UnsealBody(context.ctx, a.body)};
}

}  // namespace

net::winrm::TransportReply NegotiateTransport::Post(const std::string& envelope) {
  // If the login throws, login_ stays empty and the next Post tries again.
  if (!login_) login_ = Login::Open(options_.login);
  const std::string url = Url();
  const std::string soap = "application/soap+xml;charset=UTF-8";

  // The connection authenticated by an earlier handshake is kept, as the
  // host keeps its security context: the message goes without a new one.
  // A 401 means the host no longer has it (a new connection, say): the
  // message was not taken, so it goes again after a fresh handshake.
  if (session_) {
    Answer kept = options_.https
                      ? exchange(curl_->h, url, options_, envelope, soap, nullptr)
                      : exchange(curl_->h, url, options_, SealEnvelope(session_->context.ctx, envelope),
                                 std::string(kSealedContentType), nullptr);
    if (kept.status != 401) return readAnswer(kept, session_->context, options_.https, url);
    // Dropped before the handshake, so if that fails the next Post does not try the refused
    // context again.
    session_.reset();
  }

  // Over http the first leg carries no body: the envelope goes sealed once
  // the context is complete, on the same connection.
  auto fresh = std::make_unique<Session>();
  Context& context = fresh->context;
  std::string token = context.Step(*login_, nullptr);
  Answer answer;
  for (int leg = 0;; ++leg) {
    answer = exchange(curl_->h, url, options_, options_.https ? envelope : std::string(), soap, &token);
    if (answer.status == 401) {
      const std::string refused =
          "HTTP 401 from " + url + ": the host rejected the Kerberos (Negotiate) credentials of " + login_->ClientPrincipal();
      // A 401 continues the handshake only if it brings a token for an unfinished context. leg
      // starts at 0, so a fourth 401 ends the loop in any case.
      if (answer.negotiate.empty() || context.complete || leg >= 3) {
        throw TransportError(FailureKind::Authentication, refused);
      }
      try {
        token = context.Step(*login_, &answer.negotiate);
      } catch (const std::runtime_error& e) {
        throw TransportError(FailureKind::Authentication, refused + " (" + e.what() + ")");
      }
      continue;
    }
    // The accepting answer can carry the host's last token. Checking it proves the host and
    // completes the context; the token Step returns is not sent.
    if (!answer.negotiate.empty() && !context.complete) context.Step(*login_, &answer.negotiate);
    break;
  }

  if (options_.https) {
    // A fault may come without the server's proof; its body is then only shown, never trusted further.
    if (answer.status == 200 && !context.complete) {
      throw TransportError(FailureKind::Authentication,
                           "Kerberos/SPNEGO mutual authentication with " + url + " failed: no server token");
    }
    // Without a complete context the reply is still returned, but nothing is kept and the next
    // Post starts a new handshake.
    if (context.complete) session_ = std::move(fresh);
    return {answer.status, answer.contentType, answer.body};
  }

  if (!context.complete) {
    throw TransportError(FailureKind::Authentication, "Kerberos/SPNEGO handshake with " + url + " ended with HTTP " +
                                                          std::to_string(answer.status) +
                                                          " before the context was complete");
  }
  Answer sealed = exchange(curl_->h, url, options_, SealEnvelope(context.ctx, envelope), std::string(kSealedContentType),
                           nullptr);
  // There is no retry here: the context was completed just now, so another handshake would repeat
  // the same steps.
  if (sealed.status == 401) {
    throw TransportError(FailureKind::Authentication, "HTTP 401 from " + url + ": the host rejected the sealed message");
  }
  // Unsealing comes before the session is stored, so a context that cannot open its first answer
  // is discarded.
  net::winrm::TransportReply reply = readAnswer(sealed, context, false, url);
  session_ = std::move(fresh);
  return reply;
}

}  // namespace net::kerberos
