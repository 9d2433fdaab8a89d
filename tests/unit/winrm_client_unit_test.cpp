// The shell client's exchange over a scripted transport: what it does with
// time-out faults, other faults and HTTP errors, and that the shell is
// always deleted.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <deque>
#include <functional>

#include "net/winrm/client.hpp"

namespace {

// Ends in a slash so that a state name can be appended to it, as done() does with
// "CommandState/Done".
const std::string kShell = "http://schemas.microsoft.com/wbem/wsman/1/windows/shell/";

std::string envelope(const std::string& body) {
  return "<s:Envelope xmlns:s='http://www.w3.org/2003/05/soap-envelope' "
         "xmlns:rsp='http://schemas.microsoft.com/wbem/wsman/1/windows/shell' "
         "xmlns:w='http://schemas.dmtf.org/wbem/wsman/1/wsman.xsd'><s:Body>" + body + "</s:Body></s:Envelope>";
}

// Puts the code under Subcode, which is where the client's error text comes from:
// "w:InternalError" with "The script failed." is expected back as "w:InternalError: The script
// failed.".
std::string fault(const std::string& subcode, const std::string& text) {
  return envelope("<s:Fault><s:Code><s:Value>s:Receiver</s:Value><s:Subcode><s:Value>" + subcode +
                  "</s:Value></s:Subcode></s:Code><s:Reason><s:Text>" + text + "</s:Text></s:Reason></s:Fault>");
}

// Answers by the request's action; Receive answers come from a queue.
class ScriptedTransport : public net::winrm::Transport {
 public:
  std::deque<net::winrm::TransportReply> receives;
  std::function<net::winrm::TransportReply()> afterThose;  // once `receives` is empty
  std::vector<std::string>* actions;
  explicit ScriptedTransport(std::vector<std::string>* log) : actions(log) {}

  net::winrm::TransportReply Post(const std::string& e) override {
    auto a = e.find("<a:Action s:mustUnderstand=\"true\">") + 35;
    std::string action = e.substr(a, e.find("</a:Action>", a) - a);
    action = action.substr(action.find_last_of('/') + 1);
    actions->push_back(action);
    if (action == "Create") {
      return {200, "", envelope("<rsp:Shell><rsp:ShellId>S1</rsp:ShellId></rsp:Shell>")};
    }
    if (action == "Command") {
      return {200, "", envelope("<rsp:CommandResponse><rsp:CommandId>C1</rsp:CommandId></rsp:CommandResponse>")};
    }
    if (action == "Receive") {
      if (receives.empty() && afterThose) return afterThose();
      auto r = receives.front();
      receives.pop_front();
      return r;
    }
    return {200, "", envelope("")};
  }
};

// Builds the closing Receive answer. `out` must already be Base64, because it goes into the stream
// element as it stands.
net::winrm::TransportReply done(const std::string& out, int code) {
  return {200, "",
          envelope("<rsp:ReceiveResponse><rsp:Stream Name='stdout' CommandId='C1'>" + out +
                   "</rsp:Stream><rsp:CommandState CommandId='C1' State='" + kShell +
                   "CommandState/Done'><rsp:ExitCode>" + std::to_string(code) +
                   "</rsp:ExitCode></rsp:CommandState></rsp:ReceiveResponse>")};
}

TEST(WinrmClientExchange, TimedOutReceiveIsAskedAgain) {
  std::vector<std::string> actions;
  auto t = std::make_unique<ScriptedTransport>(&actions);
  // The 500 carries only a time-out fault, so the client has to ask again; the second answer
  // decodes "aGk=" to "hi" and ends with exit code 7.
  t->receives = {{500, "", fault("w:TimedOut", "no output yet")}, done("aGk=", 7)};
  net::winrm::Client c("https://h:5986/wsman", std::move(t));
  auto r = c.Run("echo hi");
  EXPECT_EQ(r.out, "hi");
  EXPECT_EQ(r.exitCode, 7);
  // The client is still in scope here, so Signal and Delete must have been sent by Run itself and
  // not by a destructor.
  EXPECT_EQ(actions, (std::vector<std::string>{"Create", "Command", "Send", "Receive", "Receive", "Signal", "Delete"}));
}

TEST(WinrmClientExchange, FailuresEndTheCommandButTheShellIsStillDeleted) {
  // A fault is reported by its own text, an HTTP error without a fault by its status, and a 200
  // that is not SOAP still counts as an error.
  struct Case {
    net::winrm::TransportReply reply;
    std::string error;
  } cases[] = {
      {{500, "", fault("w:InternalError", "The script failed.")}, "w:InternalError: The script failed."},
      {{503, "", "Service Unavailable"}, "http response error: 503"},
      {{200, "", "<html>proxy says no</html>"}, "malformed WS-Management answer: no SOAP body"},
  };
  for (auto& c : cases) {
    std::vector<std::string> actions;
    auto t = std::make_unique<ScriptedTransport>(&actions);
    // One answer only: a client that asked again after such a failure would find the queue empty.
    t->receives = {c.reply};
    net::winrm::Client client("https://h:5986/wsman", std::move(t));
    try {
      client.Run("echo hi");
      ADD_FAILURE() << "no error for " << c.error;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(actions.back(), "Delete") << c.error;
  }
}

// A host whose Receive answers never finish ends by the idle time-out when
// they carry nothing, and by the output limit when they carry standard
// error only.
TEST(WinrmClientExchange, EndlessAnswersEndTheCommand) {
  struct Case {
    const char* name;
    std::string stream;  // the Stream elements of every answer
    net::FailureKind kind;
    std::string error;
  } cases[] = {
      {"empty", "<rsp:Stream Name='stdout' CommandId='C1'></rsp:Stream>", net::FailureKind::Timeout,
       "no output from the host for 1s (idle time-out, KV_IDLE_TIMEOUT_SECONDS); timed out"},
      {"stderr", "<rsp:Stream Name='stderr' CommandId='C1'>" + std::string(87384, 'A') + "</rsp:Stream>",
       net::FailureKind::LocalResource,
       "the host sent more than 1 MiB of output (limit KV_HOST_OUTPUT_LIMIT_MIB); reading stopped"},
  };
  setenv("KV_IDLE_TIMEOUT_SECONDS", "1", 1);
  setenv("KV_HOST_OUTPUT_LIMIT_MIB", "1", 1);
  for (const auto& c : cases) {
    std::vector<std::string> actions;
    auto t = std::make_unique<ScriptedTransport>(&actions);
    const std::string answer = envelope("<rsp:ReceiveResponse>" + c.stream + "<rsp:CommandState CommandId='C1' State='" +
                                        kShell + "CommandState/Running'/></rsp:ReceiveResponse>");
    t->afterThose = [answer] { return net::winrm::TransportReply{200, "", answer}; };
    net::winrm::Client client("https://h:5986/wsman", std::move(t));
    const auto start = std::chrono::steady_clock::now();
    try {
      client.Run("type con");
      ADD_FAILURE() << c.name << ": no error";
    } catch (const net::TransportError& e) {
      EXPECT_EQ(e.kind, c.kind) << c.name;
      EXPECT_EQ(std::string(e.what()), c.error) << c.name;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.name;
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(actions.back(), "Delete") << c.name;
  }
  unsetenv("KV_IDLE_TIMEOUT_SECONDS");
  unsetenv("KV_HOST_OUTPUT_LIMIT_MIB");
}

}  // namespace
