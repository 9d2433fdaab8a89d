/*
 * Answers WS-Management requests for remote shells on /wsman and acts out the commands they carry.
 * Each POST goes through the authenticator, which yields the plain envelope; Impl::handle
 * dispatches it on its Action, and the authenticator wraps the answer. A client creates a shell,
 * adds a command, sends input if the script reads any, and then asks for output, which is when the
 * command is run. Shells, handlers and counters sit in Impl behind one mutex, which is released
 * while a script runs.
 */
#include "winrm-sim/host.hpp"

#include <httplib.h>
#include <openssl/rand.h>
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>

#include "common/loopback_server.hpp"
#include "base/base64.hpp"
#include "net/winrm/encoding.hpp"
#include "winrm-sim/scripts.hpp"
#include "base/strings.hpp"

namespace winrmsim {
namespace {

namespace fs = std::filesystem;

constexpr const char* kShellUri = "http://schemas.microsoft.com/wbem/wsman/1/windows/shell";
constexpr const char* kCmdUri = "http://schemas.microsoft.com/wbem/wsman/1/windows/shell/cmd";
constexpr const char* kTransfer = "http://schemas.xmlsoap.org/ws/2004/09/transfer";
// Windows refuses request envelopes beyond MaxEnvelopeSizekb (500 by default).
constexpr size_t kRequestLimit = 500 * 1024;

// Formats 16 random bytes as an upper-case version 4 GUID. Byte 6 gets 4 as its high nibble, so
// 0xAB becomes 0x4B; byte 8 gets the variant bits 10 on top, so 0xFF becomes 0xBF.
std::string newGuid() {
  unsigned char b[16] = {};
  RAND_bytes(b, sizeof b);
  b[6] = (b[6] & 0x0F) | 0x40;
  b[8] = (b[8] & 0x3F) | 0x80;
  char out[40];
  std::snprintf(out, sizeof out, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return out;
}

std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

const char* local(const pugi::xml_node& n) {
  const char* name = n.name();
  const char* colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

// Finds the first direct child element with this local name, whatever its prefix. A missing one
// gives pugixml's null node, whose text reads as empty, so lookups can be chained without checks
// in between.
pugi::xml_node child(const pugi::xml_node& n, const char* name) {
  for (auto c : n.children()) {
    if (c.type() == pugi::node_element && std::strcmp(local(c), name) == 0) return c;
  }
  return {};
}

// "PT60S", "PT1.5S": seconds of an xs:duration of the form WinRM uses.
double durationSeconds(const std::string& d) {
  // PT1S is the shortest text accepted, hence the minimum of 4. For PT1.5S the length is 6, and
  // the 3 characters from index 2 are converted to 1.5. An absent header arrives as empty text and
  // means 60 seconds.
  if (d.size() < 4 || d.compare(0, 2, "PT") != 0 || d.back() != 'S') return 60;
  try {
    return std::stod(d.substr(2, d.size() - 3));
  } catch (...) {
    return 60;
  }
}

struct Answer {
  int status = 200;
  std::string envelope;
};

// Builds the common SOAP frame with a fresh MessageID. Pass relatesTo as it was received, because
// it is escaped here; body goes in untouched and must already be well-formed XML.
std::string wrapEnvelope(const std::string& action, const std::string& relatesTo, const std::string& body) {
  return "<s:Envelope xml:lang=\"en-US\" xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\""
         " xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""
         " xmlns:x=\"http://schemas.xmlsoap.org/ws/2004/09/transfer\""
         " xmlns:w=\"http://schemas.dmtf.org/wbem/wsman/1/wsman.xsd\""
         " xmlns:rsp=\"http://schemas.microsoft.com/wbem/wsman/1/windows/shell\""
         " xmlns:p=\"http://schemas.microsoft.com/wbem/wsman/1/wsman.xsd\">"
         "<s:Header><a:Action>" + action + "</a:Action><a:MessageID>uuid:" + newGuid() +
         "</a:MessageID><a:To>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</a:To>"
         "<a:RelatesTo>" + escape(relatesTo) + "</a:RelatesTo></s:Header><s:Body>" + body +
         "</s:Body></s:Envelope>";
}

// Escapes the text and uses it twice, but inserts the codes as they are, so these must hold no
// markup characters. Callers pass s:Sender when the request itself is wrong; the default serves
// time-outs and unknown scripts.
Answer fault(const std::string& relatesTo, const std::string& subcode, const std::string& wsmanCode,
             const std::string& text, const std::string& receiverOrSender = "s:Receiver") {
  std::string body = "<s:Fault><s:Code><s:Value>" + receiverOrSender + "</s:Value><s:Subcode><s:Value>" +
                     subcode + "</s:Value></s:Subcode></s:Code><s:Reason><s:Text xml:lang=\"en-US\">" +
                     escape(text) + "</s:Text></s:Reason><s:Detail>"
                     "<f:WSManFault xmlns:f=\"http://schemas.microsoft.com/wbem/wsman/1/wsmanfault\" Code=\"" +
                     wsmanCode + "\" Machine=\"127.0.0.1\"><f:Message>" + escape(text) +
                     "</f:Message></f:WSManFault></s:Detail></s:Fault>";
  return {500, wrapEnvelope("http://schemas.dmtf.org/wbem/wsman/1/wsman/fault", relatesTo, body)};
}

// Lives until a Signal names it or its shell is deleted, and is guarded by Impl::mu. It goes from
// waiting to executing to executed and never back, so its script runs at most once, however many
// Receive requests ask for it.
struct Command {
  ReceivedCommand received;
  bool readsInput = false;
  bool inputEnded = false;
  bool executed = false;
  bool executing = false;
  std::optional<ScriptRun> run;  // nullopt after execution: unknown script
  size_t outSent = 0, errSent = 0;
};

struct Shell {
  std::map<std::string, std::shared_ptr<Command>> commands;
};

}  // namespace

struct Host::Impl {
  Host* host = nullptr;
  // Guards the shells, handlers, counters and flags; host is set once in the constructor. It is
  // not recursive, so code that holds it must not call execute, receive or Host's locking methods.
  mutable std::mutex mu;
  std::condition_variable changed;
  std::map<std::string, Shell> shells;
  std::vector<ScriptHandler> handlers;
  std::vector<ReceivedCommand> commands;
  size_t largestEnvelope = 0;
  size_t requests = 0;
  bool stopping = false;

  Answer handle(const std::string& envelope);
  Answer receive(const std::string& relatesTo, const std::string& shellId, const std::string& commandId,
                 size_t maxEnvelope, double timeoutSeconds);
  ScriptRun execute(const ReceivedCommand& c, bool& known);
};

// Must be called without mu, which it takes briefly to copy the handler list. Handlers then run
// unlocked and may call Host methods that take the mutex, even AddScript. Added handlers come
// first, in order of registration, then the built-in scripts; the first to return a value wins. A
// plain command always counts as known.
ScriptRun Host::Impl::execute(const ReceivedCommand& c, bool& known) {
  known = true;
  if (c.script.empty()) return RunPlainCommand(c.commandLine, *host);
  std::vector<ScriptHandler> hs;
  {
    std::lock_guard<std::mutex> lock(mu);
    hs = handlers;
  }
  for (auto& h : hs) {
    if (auto r = h(c.script, c.input, *host)) return *r;
  }
  if (auto r = RunKnownScript(c.script, c.input, *host)) return *r;
  known = false;
  return {};
}

Answer Host::Impl::handle(const std::string& text) {
  pugi::xml_document doc;
  if (!doc.load_buffer(text.data(), text.size())) {
    return fault("", "w:SchemaValidationError", "2150858817",
                 "The SOAP XML in the message does not match the corresponding XML schema definition.",
                 "s:Sender");
  }
  auto env = doc.document_element();
  auto header = child(env, "Header");
  auto body = child(env, "Body");
  if (std::strcmp(local(env), "Envelope") != 0 || !header || !body) {
    return fault("", "w:SchemaValidationError", "2150858817", "The SOAP envelope is incomplete.", "s:Sender");
  }
  std::string messageId = base::Trim(child(header, "MessageID").text().get());
  std::string action = base::Trim(child(header, "Action").text().get());
  std::string resource = base::Trim(child(header, "ResourceURI").text().get());
  std::string maxEnv = base::Trim(child(header, "MaxEnvelopeSize").text().get());
  std::string opTimeout = base::Trim(child(header, "OperationTimeout").text().get());
  if (messageId.empty() || action.empty()) {
    return fault(messageId, "a:MessageInformationHeaderRequired", "2150858770",
                 "A required header (MessageID or Action) is missing.", "s:Sender");
  }
  if (text.size() > kRequestLimit) {
    return fault(messageId, "w:EncodingLimit", "2150858880",
                 "The WS-Management service cannot process the request because the request envelope is "
                 "larger than MaxEnvelopeSizekb.", "s:Sender");
  }
  if (resource != kCmdUri) {
    return fault(messageId, "w:DestinationUnreachable", "2150858770",
                 "The WS-Management service cannot process the request. The resource URI is not supported.",
                 "s:Sender");
  }
  size_t maxEnvelope = 153600;
  // A smaller limit is raised to 8192, and text that is no number counts as 0 and so gives 8192
  // too; without the header 153600 applies. The floor leaves receive room for data beside the
  // envelope's own markup.
  if (!maxEnv.empty()) maxEnvelope = static_cast<size_t>(std::max(8192L, std::atol(maxEnv.c_str())));
  std::string shellId;
  if (auto set = child(header, "SelectorSet")) {
    for (auto s : set.children()) {
      if (std::string(s.attribute("Name").value()) == "ShellId") shellId = base::Trim(s.text().get());
    }
  }

  if (action == std::string(kTransfer) + "/Create") {
    std::string id = newGuid();
    {
      std::lock_guard<std::mutex> lock(mu);
      shells[id];
    }
    std::string b = std::string("<x:ResourceCreated><a:Address>") + "http://127.0.0.1/wsman</a:Address>"
                    "<a:ReferenceParameters><w:ResourceURI>" + kCmdUri +
                    "</w:ResourceURI><w:SelectorSet><w:Selector Name=\"ShellId\">" + id +
                    "</w:Selector></w:SelectorSet></a:ReferenceParameters></x:ResourceCreated>"
                    "<rsp:Shell><rsp:ShellId>" + id + "</rsp:ShellId><rsp:ResourceUri>" + kCmdUri +
                    "</rsp:ResourceUri><rsp:Owner>op</rsp:Owner><rsp:InputStreams>stdin</rsp:InputStreams>"
                    "<rsp:OutputStreams>stdout stderr</rsp:OutputStreams></rsp:Shell>";
    return {200, wrapEnvelope(std::string(kTransfer) + "/CreateResponse", messageId, b)};
  }

  std::unique_lock<std::mutex> lock(mu);
  auto shell = shells.find(shellId);
  if (shell == shells.end()) {
    return fault(messageId, "w:InvalidSelectors", "2150858843",
                 "The request for the Windows Remote Shell with ShellId " + shellId +
                     " failed because the shell was not found on the server.", "s:Sender");
  }

  if (action == std::string(kTransfer) + "/Delete") {
    // Takes the shell's commands with it. A Receive that is busy with one holds its own shared
    // pointer, so the object outlives the erase.
    shells.erase(shell);
    changed.notify_all();
    return {200, wrapEnvelope(std::string(kTransfer) + "/DeleteResponse", messageId, "")};
  }

  if (action == std::string(kShellUri) + "/Command") {
    auto line = child(child(body, "CommandLine"), "Command");
    if (!line) {
      return fault(messageId, "w:SchemaValidationError", "2150858817", "The CommandLine element is missing.",
                   "s:Sender");
    }
    auto c = std::make_shared<Command>();
    c->received.commandLine = base::Trim(line.text().get());
    for (auto a : child(body, "CommandLine").children()) {
      if (std::strcmp(local(a), "Arguments") == 0) c->received.commandLine += std::string(" ") + a.text().get();
    }
    // Decoded from the joined line, so the arguments must be appended first. An empty result makes
    // execute treat the line as a plain command.
    c->received.script = DecodeEncodedCommand(c->received.commandLine);
    c->readsInput = ReadsInput(c->received.script);
    std::string id = newGuid();
    shell->second.commands[id] = c;
    return {200, wrapEnvelope(std::string(kShellUri) + "/CommandResponse", messageId,
                              "<rsp:CommandResponse><rsp:CommandId>" + id + "</rsp:CommandId></rsp:CommandResponse>")};
  }

  if (action == std::string(kShellUri) + "/Send") {
    for (auto s : child(body, "Send").children()) {
      if (std::strcmp(local(s), "Stream") != 0) continue;
      auto it = shell->second.commands.find(s.attribute("CommandId").value());
      if (it == shell->second.commands.end()) {
        return fault(messageId, "w:InvalidParameter", "2150858843", "The command was not found in the shell.",
                     "s:Sender");
      }
      std::string b64 = base::Trim(s.text().get());
      it->second->received.input += base::Base64Decode(b64);
      if (std::string(s.attribute("End").value()) == "true") it->second->inputEnded = true;
    }
    changed.notify_all();
    return {200, wrapEnvelope(std::string(kShellUri) + "/SendResponse", messageId, "<rsp:SendResponse/>")};
  }

  if (action == std::string(kShellUri) + "/Signal") {
    auto sig = child(body, "Signal");
    shell->second.commands.erase(sig.attribute("CommandId").value());
    changed.notify_all();
    return {200, wrapEnvelope(std::string(kShellUri) + "/SignalResponse", messageId, "<rsp:SignalResponse/>")};
  }

  if (action == std::string(kShellUri) + "/Receive") {
    std::string commandId = child(child(body, "Receive"), "DesiredStream").attribute("CommandId").value();
    // receive locks mu itself, so keeping it here would deadlock. The shell may vanish in between,
    // which is why the ids are passed on and looked up again.
    lock.unlock();
    return receive(messageId, shellId, commandId, maxEnvelope, durationSeconds(opTimeout));
  }

  return fault(messageId, "a:ActionNotSupported", "2150858770",
               "The action " + action + " is not supported by the service.", "s:Sender");
}

// Runs the command if it is ready and has not run, waits if it cannot run yet, then returns the
// next piece of output. The shared pointer from find keeps the command alive while mu is released.
Answer Host::Impl::receive(const std::string& relatesTo, const std::string& shellId,
                           const std::string& commandId, size_t maxEnvelope, double timeoutSeconds) {
  std::unique_lock<std::mutex> lock(mu);
  auto find = [&]() -> std::shared_ptr<Command> {
    auto s = shells.find(shellId);
    if (s == shells.end()) return nullptr;
    auto c = s->second.commands.find(commandId);
    return c == s->second.commands.end() ? nullptr : c->second;
  };
  auto c = find();
  if (!c) {
    return fault(relatesTo, "w:InvalidParameter", "2150858843", "The command was not found in the shell.",
                 "s:Sender");
  }
  // A script that reads its standard input runs once the input is closed;
  // until then the host answers, like Windows, with a time-out fault.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (!c->executed) {
    // Setting executing before unlocking keeps a second Receive for the same command from running
    // the script again; it waits on changed until the first has stored the result.
    if ((!c->readsInput || c->inputEnded) && !c->executing) {
      c->executing = true;
      ReceivedCommand rc = c->received;
      lock.unlock();
      bool known = false;
      ScriptRun run = execute(rc, known);
      lock.lock();
      c->executing = false;
      c->executed = true;
      if (known) c->run = std::move(run);
      // Recorded after the run, so Commands lists what was executed, in order of completion,
      // including scripts that nothing recognised.
      commands.push_back(std::move(rc));
      changed.notify_all();
      break;
    }
    // stopping is tested before each wait, so Stop ends the request at once with the same fault as
    // a time-out. Other wake-ups make the loop test the command again and, if need be, wait on
    // until the same deadline.
    if (stopping || changed.wait_until(lock, deadline) == std::cv_status::timeout) {
      return fault(relatesTo, "w:TimedOut", "2150858793",
                   "The WS-Management service cannot complete the operation within the time specified in "
                   "OperationTimeout.");
    }
  }
  if (!c->run) {
    std::string first = c->received.script.substr(0, 120);
    return fault(relatesTo, "w:InternalError", "2150859173",
                 "The stand-in host does not understand this script: " + first);
  }
  // Output goes out in pieces that keep each answer within the client's
  // maximum envelope size.
  size_t room = (maxEnvelope - std::min<size_t>(maxEnvelope, 4096)) / 4 * 3;
  if (room == 0) room = 3;
  std::string b = "<rsp:ReceiveResponse>";
  // Both streams draw on the same room, stdout first, so stderr gets what is left over. sent
  // refers to the command's own counter, so the next Receive continues from there.
  auto stream = [&](const char* name, const std::string& data, size_t& sent) {
    if (sent >= data.size() || room == 0) return;
    size_t n = std::min(room, data.size() - sent);
    b += std::string("<rsp:Stream Name=\"") + name + "\" CommandId=\"" + commandId + "\">" +
         base::Base64Encode(std::string_view(data).substr(sent, n)) + "</rsp:Stream>";
    sent += n;
    room -= n;
  };
  stream("stdout", c->run->out, c->outSent);
  stream("stderr", c->run->err, c->errSent);
  // With 200000 bytes of stdout, no stderr and room for 112128, the first answer reports Running;
  // the next sends the remaining 87872 and reports Done with the exit code. End marks wait until
  // both streams are fully sent, as they tell the client that no more follows.
  bool done = c->outSent >= c->run->out.size() && c->errSent >= c->run->err.size();
  if (done) {
    b += std::string("<rsp:Stream Name=\"stdout\" CommandId=\"") + commandId + "\" End=\"true\"></rsp:Stream>";
    b += std::string("<rsp:Stream Name=\"stderr\" CommandId=\"") + commandId + "\" End=\"true\"></rsp:Stream>";
    b += std::string("<rsp:CommandState CommandId=\"") + commandId + "\" State=\"" + kShellUri +
         "/CommandState/Done\"><rsp:ExitCode>" + std::to_string(c->run->exitCode) +
         "</rsp:ExitCode></rsp:CommandState>";
  } else {
    b += std::string("<rsp:CommandState CommandId=\"") + commandId + "\" State=\"" + kShellUri +
         "/CommandState/Running\"></rsp:CommandState>";
  }
  b += "</rsp:ReceiveResponse>";
  return {200, wrapEnvelope(std::string(kShellUri) + "/ReceiveResponse", relatesTo, b)};
}

Host::Host(HostOptions options) : options_(std::move(options)), impl_(std::make_unique<Impl>()) {
  impl_->host = this;
  if (!options_.certFile.empty() && !options_.keyFile.empty()) {
    server_ = std::make_unique<httplib::SSLServer>(options_.certFile.c_str(), options_.keyFile.c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  // Well above kRequestLimit, so an envelope of, say, 600 KiB still reaches handle and gets a SOAP
  // fault instead of being turned away by the HTTP library.
  server_->set_payload_max_length(16 * 1024 * 1024);
  // The Negotiate authenticator ties its security context to the connection, so closing one after
  // a few requests would make the client authenticate again in the middle of its work.
  server_->set_keep_alive_max_count(1000);
  // Answers go out in several writes; without this each waits for a delayed ACK.
  server_->set_tcp_nodelay(true);
  std::string profileDir = LocalPath(options_.profile);
  if (!profileDir.empty()) {
    std::error_code ec;
    fs::create_directories(profileDir, ec);
  }

  server_->Post("/wsman", [this](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard<std::mutex> lock(impl_->mu);
      ++impl_->requests;
    }
    AuthRequest ar;
    ar.method = req.method;
    ar.path = req.path;
    for (const auto& [k, v] : req.headers) ar.headers[base::Lower(k)] = v;
    ar.body = req.body;
    ar.remoteAddr = req.remote_addr;
    ar.remotePort = req.remote_port;
    if (!options_.auth) {
      res.status = 500;
      return;
    }
    AuthOutcome outcome = options_.auth->Accept(ar);
    for (const auto& [k, v] : outcome.headers) res.set_header(k, v);
    if (!outcome.accepted) {
      // Not accepted need not mean an error: a Negotiate handshake without an envelope comes
      // through here with status 200 and no body.
      res.status = outcome.status;
      if (!outcome.body.empty()) {
        res.set_content(outcome.body, outcome.contentType.empty() ? "text/plain" : outcome.contentType);
      }
      return;
    }
    {
      std::lock_guard<std::mutex> lock(impl_->mu);
      // Measured after unsealing, so this is the size of the SOAP text and not of the HTTP body.
      impl_->largestEnvelope = std::max(impl_->largestEnvelope, outcome.envelope.size());
    }
    Answer answer = impl_->handle(outcome.envelope);
    WireReply wire = options_.auth->Wrap(outcome, answer.envelope);
    for (const auto& [k, v] : wire.headers) res.set_header(k, v);
    res.status = answer.status;
    res.set_content(wire.body, wire.contentType);
  });
}

Host::~Host() { Stop(); }

int Host::Start(int port) {
  port_ = standin::ServeOnLoopback(*server_, port, thread_);
  return port_;
}

// May be called more than once, and without Start, since the thread is joined only if there is
// one. Waiting Receives are woken first; otherwise they could hold up the server's shutdown until
// their deadlines.
void Host::Stop() {
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->stopping = true;
    impl_->changed.notify_all();
  }
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

// Uses the same test as the constructor's choice of server, so the scheme matches what is served.
// The port is -1 until Start has run.
std::string Host::Url() const {
  bool tls = !options_.certFile.empty() && !options_.keyFile.empty();
  return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/wsman";
}

void Host::AddScript(ScriptHandler handler) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->handlers.push_back(std::move(handler));
}

std::string Host::LocalPath(const std::string& windowsPath) const {
  if (windowsPath.size() < 3 || std::tolower(static_cast<unsigned char>(windowsPath[0])) != 'c' ||
      windowsPath[1] != ':' || (windowsPath[2] != '\\' && windowsPath[2] != '/')) {
    return "";
  }
  std::string out = options_.rootDir;
  std::string part;
  auto flush = [&]() -> bool {
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      return false;
    } else {
      out += "/" + part;
    }
    part.clear();
    return true;
  };
  for (size_t i = 3; i < windowsPath.size(); ++i) {
    char ch = windowsPath[i];
    if (ch == '\\' || ch == '/') {
      if (!flush()) return "";
    } else {
      part += ch;
    }
  }
  if (!flush()) return "";
  return out;
}

std::vector<ReceivedCommand> Host::Commands() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->commands;
}

int Host::OpenShells() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return static_cast<int>(impl_->shells.size());
}

size_t Host::LargestEnvelope() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->largestEnvelope;
}

size_t Host::Requests() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->requests;
}

}  // namespace winrmsim
