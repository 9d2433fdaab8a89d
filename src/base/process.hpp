#pragma once
// Local programs started directly with an argument list: no shell ever reads
// the words, and secrets travel in the environment or on standard input only.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace base {

// IntoOut (standard error only) sends it wherever standard output goes, so a
// captured standard output holds both, interleaved as the program wrote them.
enum class Stream { Discard, Capture, Inherit, IntoOut };

struct ProcessSpec {
  explicit ProcessSpec(std::vector<std::string> a) : args(std::move(a)) {}
  ProcessSpec& Env(std::string name, std::string value) {
    env.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  ProcessSpec& Input(std::string text) {
    input = std::move(text);
    return *this;
  }
  ProcessSpec& Out(Stream s) {
    out = s;
    return *this;
  }
  ProcessSpec& Err(Stream s) {
    err = s;
    return *this;
  }
  ProcessSpec& Dir(std::string d) {
    dir = std::move(d);
    return *this;
  }

  std::vector<std::string> args;  // args[0] is looked up on PATH
  // Added to (or replacing in) the inherited environment.
  std::vector<std::pair<std::string, std::string>> env;
  std::optional<std::string> input;  // standard input; /dev/null when absent
  Stream out = Stream::Discard;
  Stream err = Stream::Discard;
  std::string dir;  // working directory; the current one when empty
};

struct ProcessResult {
  bool started = false;
  int exitStatus = -1;  // valid when started and not killed by a signal
  std::string out;      // when captured
  std::string err;      // when captured
  std::string error;    // empty on success: "exit status N", or why it did not start
  bool ok() const { return error.empty(); }
};

// Runs the program to its end. Standard output of this process is flushed
// first, so lines printed before stay in order with what the child prints.
ProcessResult RunProcess(const ProcessSpec& launch);

}  // namespace base
