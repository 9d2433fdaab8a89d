#include "appliance_api/rest.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/exit.hpp"
#include "base/files.hpp"
#include "base/host_limits.hpp"
#include "base/console.hpp"
#include "base/password.hpp"
#include "appliance_api/request_trace.hpp"
#include "base/strings.hpp"
#include "base/tls_verify.hpp"

namespace appliance_api {
namespace {

constexpr long kReceiveBufferBytes = 256L << 10;

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string methodWord(const std::string& method) {
  // "Get", "Post", "Delete": how the failing request is named in errors.
  std::string w;
  for (size_t i = 0; i < method.size(); ++i) {
    w += i == 0 ? method[i] : static_cast<char>(std::tolower(static_cast<unsigned char>(method[i])));
  }
  return w;
}

std::string headerSafe(std::string v) {
  // A stored value must never add header lines of its own.
  std::erase_if(v, [](char c) { return c == '\r' || c == '\n'; });
  return v;
}

struct BodyTarget {
  std::string* body;
  const std::function<bool(const char*, size_t)>* sink;
  CURL* handle;
  size_t limit;  // the most of a body held in memory
  const BodyStream* stream = nullptr;
  size_t streamed = 0;  // of this hop's body
  bool overLimit = false;
};

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<BodyTarget*>(user);
  const size_t len = size * n;
  if (t->stream != nullptr) {
    if (len > t->limit - std::min(t->limit, t->streamed)) {
      t->overLimit = true;
      return 0;
    }
    t->streamed += len;
    t->stream->take(data, len);
    return len;
  }
  if (t->sink == nullptr || !*t->sink) {
    // A peer that never stops must not take all memory: the transfer ends.
    if (len > t->limit - std::min(t->limit, t->body->size())) {
      t->overLimit = true;
      return 0;
    }
    t->body->append(data, len);
    return len;
  }
  // Headers are complete here: a redirect's own body is not the answer.
  long status = 0;
  curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 300 && status < 400) return len;
  if (t->body->size() < kBodyPrefixBytes) t->body->append(data, std::min(len, kBodyPrefixBytes - t->body->size()));
  return (*t->sink)(data, len) ? len : 0;
}

// Whether the headers of the latest answer are complete: a failure after
// that is a failed body read rather than a failed request. A declared length
// sizes the body once instead of growing it by copies (capped: the peer may lie).
struct HeaderState {
  bool done = false;
  std::string* body;
  size_t limit;
  const BodyStream* stream = nullptr;
};

size_t onHeader(char* data, size_t size, size_t n, void* user) {
  std::string_view line(data, size * n);
  auto* st = static_cast<HeaderState*>(user);
  if (line.starts_with("HTTP/")) st->done = false;
  if (line == "\r\n" || line == "\n") st->done = true;
  constexpr std::string_view kLength = "content-length:";
  if (line.size() > kLength.size() && strncasecmp(line.data(), kLength.data(), kLength.size()) == 0) {
    size_t len = std::strtoull(std::string(line.substr(kLength.size())).c_str(), nullptr, 10);
    constexpr size_t kMaxReserve = size_t{256} << 20;
    if (st->body != nullptr && len > st->body->capacity()) st->body->reserve(std::min({len, kMaxReserve, st->limit}));
    if (st->stream != nullptr && st->stream->sized) st->stream->sized(std::min({len, kMaxReserve, st->limit}));
  }
  return size * n;
}

struct Upload {
  const std::string* prefix;
  const std::string* suffix;
  int fd;
  size_t stage = 0;  // 0 prefix, 1 file, 2 suffix, 3 done
  size_t offset = 0;
  size_t fileSize = 0;
};

// Lets a redirect that keeps the method (307, 308) send the upload again.
int onSeek(void* user, curl_off_t to, int origin) {
  auto* u = static_cast<Upload*>(user);
  if (origin != SEEK_SET || to < 0) return CURL_SEEKFUNC_CANTSEEK;
  size_t pos = static_cast<size_t>(to);
  size_t filePos = 0;
  if (pos < u->prefix->size()) {
    u->stage = 0;
    u->offset = pos;
  } else if (pos - u->prefix->size() < u->fileSize) {
    u->stage = 1;
    filePos = pos - u->prefix->size();
  } else {
    u->stage = 2;
    u->offset = pos - u->prefix->size() - u->fileSize;
    filePos = u->fileSize;
  }
  if (lseek(u->fd, static_cast<off_t>(filePos), SEEK_SET) < 0) return CURL_SEEKFUNC_FAIL;
  return CURL_SEEKFUNC_OK;
}

size_t onRead(char* buf, size_t size, size_t n, void* user) {
  auto* u = static_cast<Upload*>(user);
  size_t room = size * n;
  while (u->stage < 3) {
    if (u->stage == 1) {
      ssize_t got = read(u->fd, buf, room);
      if (got < 0) return CURL_READFUNC_ABORT;
      if (got > 0) return static_cast<size_t>(got);
      u->stage = 2;
      u->offset = 0;
      continue;
    }
    const std::string& s = u->stage == 0 ? *u->prefix : *u->suffix;
    if (u->offset < s.size()) {
      size_t k = std::min(room, s.size() - u->offset);
      std::memcpy(buf, s.data() + u->offset, k);
      u->offset += k;
      return k;
    }
    ++u->stage;
    u->offset = 0;
  }
  return 0;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
  (*static_cast<const ProgressFn*>(user))(static_cast<int64_t>(ulnow), static_cast<int64_t>(ultotal));
  return 0;
}

// scheme://host:port of a URL, the port filled in when it is the default.
std::string originOf(const std::string& url) {
  std::unique_ptr<CURLU, void (*)(CURLU*)> u(curl_url(), curl_url_cleanup);
  if (curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return "";
  char *scheme = nullptr, *host = nullptr, *port = nullptr;
  curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0);
  curl_url_get(u.get(), CURLUPART_HOST, &host, 0);
  curl_url_get(u.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
  std::string out = std::string(scheme ? scheme : "") + "://" + (host ? host : "") + ":" + (port ? port : "");
  curl_free(scheme);
  curl_free(host);
  curl_free(port);
  return base::Lower(std::move(out));
}

// The authorities of KV_CA_FILE, read once per request; empty when the file
// holds none. Handed to the TLS layer on top of the system's trust store.
struct ExtraAuthorities {
  std::vector<X509*> certs;
  ~ExtraAuthorities() {
    for (X509* c : certs) X509_free(c);
  }
};

std::string loadAuthorities(const std::string& path, ExtraAuthorities& into) {
  std::unique_ptr<BIO, void (*)(BIO*)> bio(BIO_new_file(path.c_str(), "r"), BIO_free_all);
  if (!bio) return "cannot read KV_CA_FILE " + path + ": " + std::strerror(errno);
  while (X509* x = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) into.certs.push_back(x);
  ERR_clear_error();
  if (into.certs.empty()) return "no PEM certificate in KV_CA_FILE " + path;
  return "";
}

CURLcode addAuthorities(CURL*, void* sslctx, void* user) {
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslctx));
  for (X509* c : static_cast<ExtraAuthorities*>(user)->certs) X509_STORE_add_cert(store, c);
  ERR_clear_error();  // an authority the system already trusts is no failure
  return CURLE_OK;
}

bool tlsFailure(CURLcode rc) {
  switch (rc) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return true;
    default:
      return false;
  }
}

// The one extra line under KV_DEBUG: why the handshake failed and what was trusted.
void logTlsFailure(CURL* h, CURLcode rc, const std::string& origin, const std::string& curlText,
                   const std::string& caFile) {
  if (!base::DebugEnabled()) return;
  long verify = X509_V_OK;
  curl_easy_getinfo(h, CURLINFO_SSL_VERIFYRESULT, &verify);
  std::string reason = rc == CURLE_PEER_FAILED_VERIFICATION && verify != X509_V_OK
                           ? std::string("certificate not accepted: ") + X509_verify_cert_error_string(verify)
                           : curlText;
  // A chain that checks out for another name reads as an unspecified
  // failure in the verification result; the transfer's own text says which.
  if (verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == X509_V_ERR_IP_ADDRESS_MISMATCH ||
      curlText.find("host name") != std::string::npos) {
    const std::string host = origin.substr(origin.find("://") + 3, origin.rfind(':') - origin.find("://") - 3);
    reason = "the certificate is not for host " + host + " (" + curlText + ")";
  }
  std::string trusted = caFile.empty() ? "the system's authorities" : "the system's authorities and KV_CA_FILE " + caFile;
  base::PrintDebugLog({"TLS handshake with " + origin + " failed: " + reason + " (trusted: " + trusted + ")"});
}

void traceHop(CURL* h, const std::string& method, const std::string& url, CURLcode rc, const char* errbuf,
              std::chrono::steady_clock::time_point start) {
  if (!base::DebugEnabled()) return;
  curl_off_t sent = 0, received = 0;
  curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &sent);
  curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &received);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  TraceExchange({method, url, status, sent, received,
                 std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start),
                 rc == CURLE_OK ? "" : (*errbuf ? errbuf : curl_easy_strerror(rc))});
}

}  // namespace

std::string EscapeUrl(const std::string& url) { return base::PercentEncode(url, base::UrlKeep::Url); }

HttpResponse Send(const HttpRequest& req) {
  globalInit();
  HttpResponse res;
  const std::string url = EscapeUrl(req.url);
  const std::string named = methodWord(req.method) + " \"" + req.url + "\": ";

  size_t schemeEnd = url.find("://");
  std::string scheme = schemeEnd == std::string::npos ? "" : url.substr(0, schemeEnd);
  scheme = base::Lower(std::move(scheme));
  if (scheme != "http" && scheme != "https") {
    res.error = named + "unsupported protocol scheme \"" + scheme + "\"";
    return res;
  }
  // A "%" must begin an escape before the query; otherwise the URL means nothing.
  for (size_t i = 0; i < url.size() && url[i] != '?' && url[i] != '#'; ++i) {
    if (url[i] != '%') continue;
    bool valid = i + 2 < url.size() && std::isxdigit(static_cast<unsigned char>(url[i + 1])) &&
                 std::isxdigit(static_cast<unsigned char>(url[i + 2]));
    if (!valid) {
      res.error = "parse \"" + req.url + "\": invalid URL escape \"" + url.substr(i, 3) + "\"";
      res.malformed = true;
      return res;
    }
  }
  {
    std::unique_ptr<CURLU, void (*)(CURLU*)> parsed(curl_url(), curl_url_cleanup);
    CURLUcode uc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0);
    if (uc == CURLUE_NO_HOST) {
      // Well formed but nowhere to go: a failed request, not a malformed one.
      res.error = named + "no Host in request URL";
      return res;
    }
    if (uc != CURLUE_OK) {
      res.error = "parse \"" + req.url + "\": " + curl_url_strerror(uc);
      res.malformed = true;
      return res;
    }
  }

  const bool verify = base::TlsVerifyEnabled();
  const size_t answerLimit = base::AnswerLimitBytes();
  const char* caEnv = std::getenv("KV_CA_FILE");
  const std::string caFile = verify && caEnv != nullptr ? caEnv : "";
  ExtraAuthorities authorities;
  if (!caFile.empty()) {
    if (std::string why = loadAuthorities(caFile, authorities); !why.empty()) {
      res.error = named + why;
      return res;
    }
  }

  Upload upload{&req.bodyPrefix, &req.bodySuffix, -1};
  struct FdGuard {
    int& fd;
    ~FdGuard() { if (fd >= 0) close(fd); }
  } fdGuard{upload.fd};
  curl_off_t uploadTotal = 0;
  if (req.streamFile) {
    upload.fd = open(req.streamFile->c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (upload.fd < 0 || fstat(upload.fd, &st) != 0) {
      res.error = base::OsError("open", *req.streamFile);
      return res;
    }
    upload.fileSize = static_cast<size_t>(st.st_size);
    uploadTotal = static_cast<curl_off_t>(req.bodyPrefix.size() + req.bodySuffix.size()) +
                  static_cast<curl_off_t>(st.st_size);
  }

  // Redirects are followed here rather than inside the HTTP layer, so that
  // neither the session token nor a request body (passwords) ever travels to
  // another origin than the one asked.
  const std::string origin = originOf(url);
  const bool carriesSecrets = req.body || req.streamFile ||
                              std::any_of(req.headers.begin(), req.headers.end(),
                                          [](const auto& h) { return strcasecmp(h.first.c_str(), "token") == 0; });
  const auto deadline = std::chrono::steady_clock::now() + req.overallTimeout;
  std::string hopUrl = url;
  std::string method = req.method;
  bool sendBody = true;
  for (int redirects = 0;; ++redirects) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      res.error = named + "timeout exceeded while following redirects";
      return res;
    }
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    CURL* h = curl.get();
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(h, CURLOPT_URL, hopUrl.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    // Long answers arrive in a few large reads rather than hundreds of small ones.
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "kvctl/2.1.8");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(req.connectTimeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    if (!req.acceptEncoding.empty()) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, req.acceptEncoding.c_str());
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
    if (!authorities.certs.empty()) {
      curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, addAuthorities);
      curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &authorities);
    }

    struct curl_slist* hdrs = nullptr;
    for (const auto& [name, value] : req.headers) {
      std::string line = headerSafe(name) + ": " + headerSafe(value);
      if (value.empty()) line = headerSafe(name) + ";";  // curl's form for an empty value
      hdrs = curl_slist_append(hdrs, line.c_str());
    }
    hdrs = curl_slist_append(hdrs, "Expect:");
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> hdrGuard(hdrs, curl_slist_free_all);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, hdrs);

    if (sendBody && req.streamFile) {
      if (onSeek(&upload, 0, SEEK_SET) != CURL_SEEKFUNC_OK) {
        res.error = base::OsError("seek", *req.streamFile);
        return res;
      }
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      curl_easy_setopt(h, CURLOPT_READFUNCTION, onRead);
      curl_easy_setopt(h, CURLOPT_READDATA, &upload);
      curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, onSeek);
      curl_easy_setopt(h, CURLOPT_SEEKDATA, &upload);
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, uploadTotal);
      if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (sendBody && req.body) {
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body->data());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body->size()));
      if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method == "POST") {
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    } else if (method != "GET") {
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    if (req.uploadProgress && sendBody && req.streamFile) {
      curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
      curl_easy_setopt(h, CURLOPT_XFERINFODATA, &req.uploadProgress);
    }

    res.body.clear();
    const BodyStream* stream = req.bodySink ? nullptr : req.bodyStream;
    if (stream != nullptr) stream->begin();
    BodyTarget target{&res.body, &req.bodySink, h, answerLimit, stream};
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &target);
    // A body streamed to a sink is never held, so nothing is reserved for it.
    HeaderState headers{false, req.bodySink || stream ? nullptr : &res.body, answerLimit, stream};
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &headers);

    const auto hopStart = std::chrono::steady_clock::now();
    CURLcode rc = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &res.status);
    traceHop(h, method, hopUrl, rc, errbuf, hopStart);
    if (rc != CURLE_OK && target.overLimit) {
      res.error = named + "the answer is larger than " + std::to_string(answerLimit >> 20) +
                  " MiB (limit KV_ANSWER_LIMIT_MIB); reading stopped";
      res.bodyFailed = true;
      res.body.clear();
      res.body.shrink_to_fit();
      return res;
    }
    if (rc != CURLE_OK) {
      res.error = named + (errbuf[0] ? errbuf : curl_easy_strerror(rc));
      if (!res.error.empty() && res.error.back() == '\n') res.error.pop_back();
      if (tlsFailure(rc)) logTlsFailure(h, rc, originOf(hopUrl), res.error.substr(named.size()), caFile);
      res.bodyFailed = headers.done && (rc == CURLE_PARTIAL_FILE || rc == CURLE_RECV_ERROR ||
                                       rc == CURLE_OPERATION_TIMEDOUT || rc == CURLE_BAD_CONTENT_ENCODING);
      return res;
    }

    const long st = res.status;
    char* location = nullptr;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    bool redirect = (st == 301 || st == 302 || st == 303 || st == 307 || st == 308) && location && *location;
    if (!redirect) return res;
    if (redirects >= 10) {
      res.error = named + "stopped after 10 redirects";
      return res;
    }
    std::string next = location;
    std::string nextScheme = next.substr(0, next.find("://"));
    nextScheme = base::Lower(std::move(nextScheme));
    if (nextScheme != "http" && nextScheme != "https") {
      res.error = named + "redirect to unsupported protocol scheme \"" + nextScheme + "\"";
      return res;
    }
    // As browsers do: 301/302/303 continue as a plain GET, 307/308 repeat the request.
    if (st == 301 || st == 302 || st == 303) {
      if (method != "HEAD") method = "GET";
      sendBody = false;
    }
    if (carriesSecrets && originOf(next) != origin) {
      res.refusedRedirect = next;
      res.error = named + "redirected to another origin, " + next +
                  "; not followed, so that the token and request body stay with the server asked "
                  "(give that address as the server if it is the appliance)";
      return res;
    }
    hopUrl = next;
  }
}

void AbortTransport(const std::string& error) { throw base::Exit{base::OutcomeKind::Transport, error}; }

HttpResponse SendToFile(HttpRequest req, base::AtomicFile& file) {
  req.bodySink = [&file](const char* data, size_t size) { return file.Write(data, size); };
  HttpResponse r = Send(req);
  if (!file.Error().empty() && r.ok()) r.error = file.Error();
  return r;
}

MultipartForm createMultipartFormData(const std::string& fieldName, const std::string& path) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string boundary;
  for (int i = 0; i < 30; ++i) {
    unsigned b = base::SecureRandomBelow(256);
    boundary += kHex[b >> 4];
    boundary += kHex[b & 15];
  }
  std::string quoted;
  for (char c : path) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  MultipartForm f;
  f.prefix = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + fieldName +
             "\"; filename=\"" + quoted + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
  f.suffix = "\r\n--" + boundary + "--\r\n";
  f.contentType = "multipart/form-data; boundary=" + boundary;
  return f;
}

}  // namespace appliance_api
