#include "net/winrm/soap.hpp"

#include <openssl/rand.h>

#include <cstdio>
#include <cstring>
#include <pugixml.hpp>

#include "base/base64.hpp"
#include "base/strings.hpp"

namespace net::winrm::soap {
namespace {

constexpr const char* kTransfer = "http://schemas.xmlsoap.org/ws/2004/09/transfer";

// Covers the five characters that XML reserves, so the result fits both element text and quoted
// attribute values.
std::string escape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// `action`, `options` and `body` are inserted as they are, so callers must escape any outside text
// in them first; `to`, the shell id and the text settings are escaped here.
std::string envelope(const std::string& to, const ShellOptions& o, const std::string& action,
                     const std::string& shellId, const std::string& options, const std::string& body) {
  std::string e;
  e.reserve(body.size() + 2048);
  e += "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\""
       " xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""
       " xmlns:w=\"http://schemas.dmtf.org/wbem/wsman/1/wsman.xsd\""
       " xmlns:p=\"http://schemas.microsoft.com/wbem/wsman/1/wsman.xsd\""
       " xmlns:rsp=\"http://schemas.microsoft.com/wbem/wsman/1/windows/shell\">"
       "<s:Header><a:To>";
  e += escape(to);
  e += "</a:To><a:ReplyTo><a:Address s:mustUnderstand=\"true\">"
       "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</a:Address></a:ReplyTo>"
       "<w:MaxEnvelopeSize s:mustUnderstand=\"true\">";
  e += std::to_string(o.maxEnvelopeSize);
  e += "</w:MaxEnvelopeSize><a:MessageID>";
  // Each envelope gets its own id, so building the same request twice gives two different
  // messages.
  e += NewMessageId();
  e += "</a:MessageID><w:Locale xml:lang=\"" + escape(o.locale) + "\" s:mustUnderstand=\"false\"/>";
  e += "<p:DataLocale xml:lang=\"" + escape(o.locale) + "\" s:mustUnderstand=\"false\"/>";
  e += "<w:OperationTimeout>" + escape(o.operationTimeout) + "</w:OperationTimeout>";
  e += "<w:ResourceURI s:mustUnderstand=\"true\">";
  e += kCmdResourceUri;
  e += "</w:ResourceURI><a:Action s:mustUnderstand=\"true\">" + action + "</a:Action>";
  // Create passes an empty id, since no shell exists yet; later requests name their shell through
  // this selector.
  if (!shellId.empty()) {
    e += "<w:SelectorSet><w:Selector Name=\"ShellId\">" + escape(shellId) + "</w:Selector></w:SelectorSet>";
  }
  e += options;
  e += "</s:Header><s:Body>";
  e += body;
  e += "</s:Body></s:Envelope>";
  return e;
}

std::string shellAction(const char* verb) { return std::string(kShellUri) + "/" + verb; }

// Local part of an element name, whatever prefix the peer chose.
const char* local(const pugi::xml_node& n) {
  const char* name = n.name();
  const char* colon = std::strrchr(name, ':');
  // For a null node the name is an empty string, so this gives "" and matches none of the names
  // searched for.
  return colon ? colon + 1 : name;
}

// Looks at direct children only and gives a null node when none matches; a null `n` has no
// children, so lookups can be chained without checks between them.
pugi::xml_node child(const pugi::xml_node& n, const char* name) {
  for (auto c : n.children()) {
    if (c.type() == pugi::node_element && std::strcmp(local(c), name) == 0) return c;
  }
  return {};
}

// Real answers nest a dozen elements deep; a hostile host's document
// nested far deeper is no WS-Management answer.
constexpr size_t kMaxXmlDepth = 128;

// The next node after `n` in document order within `root`'s subtree, moving
// `depth` along; empty at the end. Walks without recursion.
pugi::xml_node nextInTree(pugi::xml_node n, const pugi::xml_node& root, size_t& depth) {
  if (auto c = n.first_child()) {
    ++depth;
    return c;
  }
  while (n != root && !n.next_sibling()) {
    n = n.parent();
    --depth;
  }
  return n == root ? pugi::xml_node{} : n.next_sibling();
}

bool nestsTooDeep(const pugi::xml_node& root) {
  size_t depth = 1;
  for (auto n = root.first_child(); n; n = nextInTree(n, root, depth)) {
    if (depth > kMaxXmlDepth) return true;
  }
  return false;
}

// The first element named `name` below `n`, in document order.
pugi::xml_node descendant(const pugi::xml_node& n, const char* name) {
  size_t depth = 1;
  for (auto c = n.first_child(); c; c = nextInTree(c, n, depth)) {
    if (c.type() == pugi::node_element && std::strcmp(local(c), name) == 0) return c;
  }
  return {};
}

// Parses an answer; an error names why it is none.
bool parseAnswer(pugi::xml_document& doc, const std::string& text, std::string& error) {
  auto r = doc.load_buffer(text.data(), text.size());
  if (!r) {
    error = std::string("malformed WS-Management answer: ") + r.description();
    return false;
  }
  if (nestsTooDeep(doc)) {
    error = "malformed WS-Management answer: elements nested deeper than " + std::to_string(kMaxXmlDepth);
    return false;
  }
  return true;
}

pugi::xml_node body(const pugi::xml_document& doc) {
  auto env = doc.document_element();
  if (std::strcmp(local(env), "Envelope") != 0) return {};
  return child(env, "Body");
}

bool load(pugi::xml_document& doc, const std::string& text, std::string& error) {
  if (!parseAnswer(doc, text, error)) return false;
  if (!body(doc)) {
    error = "malformed WS-Management answer: no SOAP body";
    return false;
  }
  return true;
}

}  // namespace

std::string NewMessageId() {
  unsigned char b[16] = {};
  RAND_bytes(b, sizeof b);
  // Sets the version and variant bits of a random (version 4) UUID: a byte 6 of A7 becomes 47, and
  // a byte 8 of F1 becomes B1.
  b[6] = (b[6] & 0x0F) | 0x40;
  b[8] = (b[8] & 0x3F) | 0x80;
  // The text takes 5 characters for "uuid:", 36 for the id and 1 for the end, 42 in all.
  char out[48];
  std::snprintf(out, sizeof out,
                "uuid:%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return out;
}

std::string CreateShell(const std::string& to, const ShellOptions& o) {
  // Code page 65001 is UTF-8, the encoding asked for the shell's console. The streams named here
  // are the ones that Send and Receive use later.
  return envelope(to, o, std::string(kTransfer) + "/Create", "",
                  "<w:OptionSet><w:Option Name=\"WINRS_NOPROFILE\">FALSE</w:Option>"
                  "<w:Option Name=\"WINRS_CODEPAGE\">65001</w:Option></w:OptionSet>",
                  "<rsp:Shell><rsp:InputStreams>stdin</rsp:InputStreams>"
                  "<rsp:OutputStreams>stdout stderr</rsp:OutputStreams></rsp:Shell>");
}

std::string Command(const std::string& to, const ShellOptions& o, const std::string& shellId,
                    const std::string& command) {
  // With WINRS_SKIP_CMD_SHELL at FALSE the line is run through cmd.exe, so its rules for special
  // characters apply to `command`.
  return envelope(to, o, shellAction("Command"), shellId,
                  "<w:OptionSet><w:Option Name=\"WINRS_CONSOLEMODE_STDIN\">TRUE</w:Option>"
                  "<w:Option Name=\"WINRS_SKIP_CMD_SHELL\">FALSE</w:Option></w:OptionSet>",
                  "<rsp:CommandLine><rsp:Command>" + escape(command) + "</rsp:Command></rsp:CommandLine>");
}

std::string Send(const std::string& to, const ShellOptions& o, const std::string& shellId,
                 const std::string& commandId, const std::string& bytes, bool end) {
  std::string b = "<rsp:Send><rsp:Stream Name=\"stdin\" CommandId=\"" + escape(commandId) + "\"";
  if (end) b += " End=\"true\"";
  b += ">";
  b += base::Base64Encode(bytes);
  b += "</rsp:Stream></rsp:Send>";
  return envelope(to, o, shellAction("Send"), shellId, "", b);
}

std::string Receive(const std::string& to, const ShellOptions& o, const std::string& shellId,
                    const std::string& commandId) {
  // The host answers when there is output or the command ends; if neither comes within the
  // operation time-out it sends the fault that Fault::TimedOut recognises.
  return envelope(to, o, shellAction("Receive"), shellId,
                  "<w:OptionSet><w:Option Name=\"WSMAN_CMDSHELL_OPTION_KEEPALIVE\">TRUE</w:Option></w:OptionSet>",
                  "<rsp:Receive><rsp:DesiredStream CommandId=\"" + escape(commandId) +
                      "\">stdout stderr</rsp:DesiredStream></rsp:Receive>");
}

std::string Terminate(const std::string& to, const ShellOptions& o, const std::string& shellId,
                      const std::string& commandId) {
  return envelope(to, o, shellAction("Signal"), shellId, "",
                  "<rsp:Signal CommandId=\"" + escape(commandId) + "\"><rsp:Code>" + kShellUri +
                      "/signal/terminate</rsp:Code></rsp:Signal>");
}

std::string DeleteShell(const std::string& to, const ShellOptions& o, const std::string& shellId) {
  // The body stays empty because the selector in the header already names the shell.
  return envelope(to, o, std::string(kTransfer) + "/Delete", shellId, "", "");
}

std::string Fault::Text() const {
  std::string t = reason.empty() ? "SOAP fault" : reason;
  // The detail is added only when it says something new. Code "w:AccessDenied", reason "Access is
  // denied." and detail "Check the account." give "w:AccessDenied: Access is denied. (Check the
  // account.)".
  if (!detail.empty() && detail != reason) t += " (" + detail + ")";
  if (!code.empty()) t = code + ": " + t;
  return t;
}

bool Fault::TimedOut() const {
  // Either the WSManFault number or the SOAP code is enough, the latter with any prefix.
  // Client::Run polls again on a match and gives up on other faults, so a wider test here would
  // hide real errors.
  return wsmanCode == "2150858793" || code == "w:TimedOut" || code.ends_with(":TimedOut");
}

std::optional<Fault> ParseFault(const std::string& envelope) {
  pugi::xml_document doc;
  std::string error;
  if (!parseAnswer(doc, envelope, error)) return std::nullopt;
  auto b = body(doc);
  auto f = b ? child(b, "Fault") : pugi::xml_node{};
  if (!f) return std::nullopt;
  Fault out;
  // The innermost Value below Code names the fault most precisely.
  for (auto code = child(f, "Code"); code; code = child(code, "Subcode")) {
    if (auto v = child(code, "Value")) out.code = base::Trim(v.text().get());
  }
  if (auto reason = child(f, "Reason")) {
    if (auto text = child(reason, "Text")) out.reason = base::Trim(text.text().get());
  }
  if (auto wf = descendant(f, "WSManFault")) {
    out.wsmanCode = wf.attribute("Code").value();
    if (auto m = child(wf, "Message")) {
      // The message may hold nested provider elements: take all its text.
      std::string all;
      for (auto t : m.select_nodes(".//text()")) all += t.node().value();
      out.detail = base::Trim(all);
    }
  }
  return out;
}

bool ParseShellId(const std::string& envelope, std::string& shellId, std::string& error) {
  pugi::xml_document doc;
  if (!load(doc, envelope, error)) return false;
  auto b = body(doc);
  for (auto sel : b.select_nodes(".//*[local-name()='Selector'][@Name='ShellId']")) {
    shellId = base::Trim(sel.node().text().get());
    if (!shellId.empty()) return true;
  }
  if (auto id = descendant(b, "ShellId")) shellId = base::Trim(id.text().get());
  if (shellId.empty()) error = "malformed WS-Management answer: no shell id";
  return !shellId.empty();
}

bool ParseCommandId(const std::string& envelope, std::string& commandId, std::string& error) {
  pugi::xml_document doc;
  if (!load(doc, envelope, error)) return false;
  if (auto id = descendant(body(doc), "CommandId")) commandId = base::Trim(id.text().get());
  if (commandId.empty()) error = "malformed WS-Management answer: no command id";
  return !commandId.empty();
}

bool ParseReceive(const std::string& envelope, ReceiveChunk& chunk, std::string& error) {
  pugi::xml_document doc;
  if (!load(doc, envelope, error)) return false;
  auto resp = descendant(body(doc), "ReceiveResponse");
  if (!resp) {
    error = "malformed WS-Management answer: no ReceiveResponse";
    return false;
  }
  for (auto n : resp.children()) {
    if (n.type() != pugi::node_element) continue;
    if (std::strcmp(local(n), "Stream") == 0) {
      std::string name = n.attribute("Name").value();
      std::string decoded = base::Base64Decode(base::Trim(n.text().get()));
      if (name == "stdout") chunk.out += decoded;
      else if (name == "stderr") chunk.err += decoded;
    } else if (std::strcmp(local(n), "CommandState") == 0) {
      std::string state = n.attribute("State").value();
      if (state.ends_with("/Done")) {
        chunk.done = true;
        if (auto code = child(n, "ExitCode")) chunk.exitCode = code.text().as_int();
      }
    }
  }
  return true;
}

}  // namespace net::winrm::soap
