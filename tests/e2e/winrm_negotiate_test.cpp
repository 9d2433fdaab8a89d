// The Negotiate transport against the stand-in host with a real KDC, and
// the stand-in's Negotiate side held against public clients: pywinrm over
// https, and pywinrm's message-encryption framing driven by python3-gssapi
// over http.
#include <unistd.h>

#include <stdexcept>

#include "e2e/negotiate_fixture.hpp"
#include "net/winrm/curl_post.hpp"
#include "net/kerberos/sealed_message.hpp"
#include "net/winrm/client.hpp"

namespace {

using e2e::NegotiateHostTest;

std::string runError(const net::kerberos::NegotiateOptions& o, const std::string& url) {
  try {
    // Building the client sits inside the try as well, so an error raised before the first command
    // is returned the same way.
    net::winrm::Client c(url, std::make_unique<net::kerberos::NegotiateTransport>(o));
    c.Run("echo hi");
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// The status of one POST on a new connection that carries no Negotiate token.
long postWithoutToken(const std::string& url, const std::string& contentType, const std::string& ca) {
  CURL* h = curl_easy_init();
  // The buffer and body are locals that last past curl_easy_cleanup, because libcurl keeps plain
  // pointers to an error buffer and to a body set with CURLOPT_POSTFIELDS.
  char err[CURL_ERROR_SIZE] = {};
  std::string body = "<s:Envelope/>";
  net::winrm::SetCurlPost(h, url, body, err, true);
  curl_easy_setopt(h, CURLOPT_CAINFO, ca.c_str());
  // curl_slist_append copies the string, so the temporary may go. The list itself is not copied by
  // CURLOPT_HTTPHEADER and has to stay until the transfer is over.
  curl_slist* headers = curl_slist_append(nullptr, ("Content-Type: " + contentType).c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  // Swallows the reply, which libcurl would otherwise print to stdout. Returning the full byte
  // count matters, since a smaller one makes libcurl fail the transfer. The plus sign turns the
  // lambda into the plain function pointer that a variadic call needs.
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t n, void*) { return size * n; });
  // Stays 0 when no response arrives, so a failed connection cannot pass for the 401 the caller
  // expects.
  long status = 0;
  if (curl_easy_perform(h) == CURLE_OK) curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(h);
  return status;
}

TEST_F(NegotiateHostTest, RunsCommandsOverHttpsAndSealedHttp) {
  for (bool https : {true, false}) {
    SCOPED_TRACE(https ? "https" : "http");
    StartHost(https);
    {  // the client (and its kept-alive connection) goes before the host stops
      // Kept as the concrete type for now because the URL has to be read from it before ownership
      // moves into the client.
      auto transport = std::make_unique<net::kerberos::NegotiateTransport>(Transport(https));
      std::string url = transport->Url();
      EXPECT_EQ(url, std::string(https ? "https" : "http") + "://127.0.0.1:" + std::to_string(host->port()) + "/wsman");
      net::winrm::Client client(url, std::move(transport));
      // The host expands the variable to the fixture's profile directory, so the reply shows that
      // the command text arrived intact and was run, not just echoed.
      auto r = client.Run("echo %USERPROFILE%");
      EXPECT_EQ(r.out, "C:\\Users\\op\r\n");
      EXPECT_EQ(client.Run("echo again").out, "again\r\n");
    }
    // One handshake authenticated the kept connection for all twelve messages.
    EXPECT_EQ(auth->Principals(), std::vector<std::string>{"operator@KVTEST.LOCAL"});
    host->Stop();
  }
}

// Loses the security context between two commands and checks that the client recovers without the
// caller noticing. The command "one" makes the first handshake, "two" meets the 401 and makes the
// second, and "three" uses that second context.
TEST_F(NegotiateHostTest, ReauthenticatesOnlyWhenTheHostAsks) {
  for (bool https : {true, false}) {
    SCOPED_TRACE(https ? "https" : "http");
    StartHost(https);
    {
      auto transport = std::make_unique<net::kerberos::NegotiateTransport>(Transport(https));
      std::string url = transport->Url();
      net::winrm::Client client(url, std::move(transport));
      EXPECT_EQ(client.Run("echo one").out, "one\r\n");
      // The host forgets the connection's context, as after a restart: its
      // 401 brings one new handshake and the message goes again.
      auth->ForgetContexts();
      EXPECT_EQ(client.Run("echo two").out, "two\r\n");
      EXPECT_EQ(client.Run("echo three").out, "three\r\n");
    }
    // One principal is recorded for each handshake: the opening one and the one after
    // ForgetContexts. A third would mean the client authenticates again without being asked.
    EXPECT_EQ(auth->Principals().size(), 2u);
    // Read before the posts without a token below, so that whatever they add cannot disturb the
    // count of one.
    auto refusals = auth->Refusals();
    ASSERT_EQ(refusals.size(), 1u);
    // The reason depends on the scheme: over http the message is sealed, and what the host lacks
    // is the context to open it.
    EXPECT_EQ(refusals[0], https ? "Negotiate authentication required" : "no security context on this connection");

    // A new connection without a handshake is refused, sealed or plain.
    for (std::string type : {std::string("application/soap+xml;charset=UTF-8"),
                             std::string(net::kerberos::kSealedContentType)}) {
      EXPECT_EQ(postWithoutToken(host->Url(), type, cert()), 401) << type;
    }
    host->Stop();
  }
}

// Takes three failures in turn: a wrong password, a host holding other keys, and a KDC that is
// gone. The KDC must go last because the second case still needs a ticket from it.
TEST_F(NegotiateHostTest, RefusalsAreReadable) {
  StartHost(false);
  auto o = Transport(false);
  std::string url = "http://127.0.0.1:" + std::to_string(host->port()) + "/wsman";

  o.login.password = "wrong";
  std::string wrong = runError(o, url);
  // Just the prefix is compared, as the rest is the reason reported for the failed login.
  EXPECT_TRUE(wrong.starts_with("Kerberos login for operator@KVTEST.LOCAL: ")) << wrong;

  // A host whose keys do not match the ticket refuses it with 401.
  o = Transport(false);
  // A second KDC with its own realm supplies a keytab that cannot decrypt tickets issued by the
  // fixture's KDC.
  e2e::Kdc other("127.0.0.1", "OTHER.LOCAL");
  ASSERT_TRUE(other.ok()) << other.error();
  auto foreign = std::make_shared<winrmsim::NegotiateAuthenticator>(winrmsim::NegotiateOptions{other.keytab(), false});
  winrmsim::HostOptions ho;
  ho.rootDir = root.path + "/c2";
  ho.auth = foreign;
  winrmsim::Host stranger(ho);
  ASSERT_GT(stranger.Start(), 0);
  // The options carry a port of their own besides the URL given to the client, so both are pointed
  // at the second host.
  o.port = stranger.port();
  std::string refused = runError(o, stranger.Url());
  EXPECT_NE(refused.find("HTTP 401"), std::string::npos) << refused;
  EXPECT_NE(refused.find("rejected the Kerberos (Negotiate) credentials of operator@KVTEST.LOCAL"), std::string::npos)
      << refused;
  stranger.Stop();

  // The host at this URL is still up, so the failure has to come from fetching a ticket.
  kdc.Stop();
  std::string down = runError(Transport(false), url);
  EXPECT_NE(down.find("Cannot contact any KDC for realm 'KVTEST.LOCAL'"), std::string::npos) << down;
}

constexpr const char* kPython = "/usr/bin/python3";

// pywinrm with requests_kerberos over https, then over plain http (where it
// cannot seal messages, so a host that refuses unencrypted traffic says 401).
const char* kPywinrm = R"PY(
import sys, winrm
from winrm.exceptions import InvalidCredentialsError
https_url, http_url, ca = sys.argv[1:4]
s = winrm.Session(https_url, auth=('operator@KVTEST.LOCAL', ''), transport='kerberos', ca_trust_path=ca)
r = s.run_cmd('echo %USERPROFILE%')
print('https', r.status_code, repr(r.std_out))
try:
    winrm.Session(http_url, auth=('operator@KVTEST.LOCAL', ''), transport='kerberos').run_cmd('echo hi')
    print('plain-http accepted')
except InvalidCredentialsError:
    print('plain-http refused')
)PY";

// pywinrm's own envelopes and its encryption framing (winrm.encryption),
// with the Kerberos context and wrap/unwrap done by python3-gssapi.
const char* kSealed = R"PY(
import sys, base64, gssapi, requests
from gssapi.raw import wrap_iov, unwrap_iov, IOV, IOVBufferType
from winrm.protocol import Protocol
from winrm.encryption import Encryption
url = sys.argv[1]
spnego = gssapi.OID.from_int_seq('1.3.6.1.5.5.2')
F = gssapi.RequirementFlag
name = gssapi.Name('HTTP/127.0.0.1@KVTEST.LOCAL', gssapi.NameType.kerberos_principal)

class Auth(requests.auth.AuthBase):
    def __init__(self):
        self.ctx = None
    def __call__(self, r):
        if self.ctx is None:
            self.ctx = gssapi.SecurityContext(name=name, mech=spnego, usage='initiate',
                flags=F.mutual_authentication | F.out_of_sequence_detection | F.confidentiality | F.integrity)
            r.headers['Authorization'] = 'Negotiate ' + base64.b64encode(self.ctx.step()).decode()
            r.register_hook('response', self.finish)
        return r
    def finish(self, r, **kw):
        value = r.headers.get('WWW-Authenticate', '')
        if value.startswith('Negotiate '):
            self.ctx.step(base64.b64decode(value[10:]))
        return r
    def wrap_winrm(self, host, message):
        iov = IOV(IOVBufferType.header, message, IOVBufferType.padding, std_layout=False)
        wrap_iov(self.ctx, iov, confidential=True)
        return iov[1].value + (iov[2].value or b''), iov[0].value
    def unwrap_winrm(self, host, message, header):
        iov = IOV((IOVBufferType.header, False, header), message, std_layout=False)
        unwrap_iov(self.ctx, iov)
        return iov[1].value

p = Protocol(url, transport='plaintext', username='unused', password='unused', message_encryption='never')
t = p.transport
t.session = requests.Session()
t.session.auth = Auth()
t.session.headers.update(t.default_headers)
t.auth_method = 'kerberos'
t.setup_encryption()
print('context', t.session.auth.ctx.complete)
shell = p.open_shell()
cmd = p.run_command(shell, 'echo', ['%USERPROFILE%'])
out, err, code = p.get_command_output(shell, cmd)
p.cleanup_command(shell, cmd)
p.close_shell(shell)
print('sealed', code, repr(out))
)PY";

// Result of one script run; the status stays -1 until a real one is filled in.
struct PyRun {
  int status = -1;
  std::string out;
};

// Runs a script with the KDC's client environment and the given credential cache. The arguments
// follow "-c script", so Python sees them from sys.argv[1] on.
PyRun python(const char* script, const std::vector<std::string>& args, const e2e::Kdc& kdc, const std::string& cache) {
  auto env = kdc.ClientEnv();
  // Points Kerberos at the cache the test filled with Kinit, which is how the scripts authenticate
  // with an empty or unused password.
  env["KRB5CCNAME"] = "FILE:" + cache;
  if (const char* trace = getenv("KRB5_TRACE")) env["KRB5_TRACE"] = trace;
  std::vector<std::string> argv = {kPython, "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = e2e::RunTool(argv, env);
  return {r.status, r.output};
}

// Checks for the interpreter first, then imports the whole comma-separated list at once, so a
// single missing module makes the answer false.
bool pythonHas(const char* modules) {
  return access(kPython, X_OK) == 0 && e2e::RunTool({kPython, "-c", std::string("import ") + modules}, {}).status == 0;
}

TEST_F(NegotiateHostTest, PublicKerberosClientsAgreeWithTheStandIn) {
  if (!pythonHas("winrm, requests_kerberos, gssapi")) {
    GTEST_SKIP() << "python3-winrm, python3-requests-kerberos or python3-gssapi missing (scripts/install-deps installs "
                    "them); stand-in not checked";
  }
  std::string cache = kdc.dir() + "/ccache";
  ASSERT_TRUE(kdc.Kinit(cache));

  StartHost(true);
  std::string httpsUrl = host->Url();
  // A second host serves plain http next to the fixture's https one, with its own root directory
  // but the same KDC's keytab, so one ticket cache works for both.
  winrmsim::HostOptions ho;
  ho.rootDir = root.path + "/c";
  ho.profile = "C:\\Users\\op";
  ho.auth = std::make_shared<winrmsim::NegotiateAuthenticator>(winrmsim::NegotiateOptions{kdc.keytab(), false});
  winrmsim::Host plain(ho);
  ASSERT_GT(plain.Start(), 0);

  PyRun r = python(kPywinrm, {httpsUrl, plain.Url(), cert()}, kdc, cache);
  // Python's repr doubles each backslash and spells out the line end, and the C++ literal doubles
  // them again. The 0 is the command's exit status.
  EXPECT_EQ(r.out, "https 0 b'C:\\\\Users\\\\op\\r\\n'\nplain-http refused\n")
      << ::testing::PrintToString(auth->Refusals());

  PyRun sealed = python(kSealed, {plain.Url()}, kdc, cache);
  // "context True" means the host's reply token completed mutual authentication before the first
  // sealed envelope was sent.
  EXPECT_EQ(sealed.out, "context True\nsealed 0 b'C:\\\\Users\\\\op\\r\\n'\n");
  plain.Stop();
}

}  // namespace
