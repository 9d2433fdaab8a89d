#pragma once
// The command tree and its parser. Hand-written rather than CLI11: the
// program needs Go-style flags (`-name` and `--name` alike, `-name=value`,
// parsing stops at the first non-flag), flag lookup through enclosing
// commands and then the global flags, and help and errors worded its own way.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/outcome.hpp"

namespace cli {

enum class FlagKind { Text, Bool, Int };

// What a flag's value names, for shell completion and the manual.
enum class ValueHint { None, File, Dir, Project, Vault, Node, Profile };

struct Flag {
  std::string name;
  FlagKind kind = FlagKind::Text;
  std::string usage;
  std::string defaultText;  // Text flags
  bool defaultBool = false;
  int64_t defaultInt = 0;
  std::vector<std::string> aliases;
  std::vector<std::string> envVars;  // first non-empty one is used when the flag is not given
  bool required = false;
  std::vector<std::string> choices;  // a fixed list of values, when there is one
  ValueHint hint = ValueHint::None;
  bool hintGiven = false;  // the flag said what its value is: no default by name replaces it

  static Flag Text(std::string name, std::string usage, std::string def = "");
  static Flag Bool(std::string name, std::string usage, bool def = false);
  static Flag Int(std::string name, std::string usage, int64_t def = 0);
  Flag& Aliases(std::vector<std::string> a) { aliases = std::move(a); return *this; }
  Flag& Env(std::vector<std::string> e) { envVars = std::move(e); return *this; }
  Flag& Required() { required = true; return *this; }
  // Hint(ValueHint::None) is a choice too: a value the flag's name would
  // mislead completion about (a host in a flag called "node").
  Flag& Hint(ValueHint h) { hint = h; hintGiven = true; return *this; }
  Flag& Choices(std::vector<std::string> c) { choices = std::move(c); hintGiven = true; return *this; }
  bool Matches(const std::string& n) const;
};

class Context;
using Action = std::function<Result(Context&)>;

// A command as the file named after its path defines it: what help shows,
// the flags its action may read, and the action. A group has no action and
// lists its commands in help order.
struct CommandSpec {
  std::string name;
  std::string usage;
  std::string description = {};  // longer text shown in the command's help
  std::string argsUsage = {};    // shown after "[command options]" in the usage line
  std::vector<Flag> flags = {};
  Action action = {};
  std::vector<CommandSpec> subcommands = {};
};

// A family's group row: its commands in help order.
CommandSpec Group(std::string name, std::string usage, std::vector<CommandSpec> commands);

class Command {
 public:
  Command(std::string name, std::string usage) : name(std::move(name)), usage(std::move(usage)) {}

  std::string name;
  std::string usage;
  std::string description;  // longer text shown in the command's help
  std::string argsUsage;    // shown after "[command options]" in the usage line
  std::vector<Flag> flags;
  Action action;
  Command* parent = nullptr;
  std::vector<std::unique_ptr<Command>> subcommands;

  // A group (no action) or a leaf; returns the new child.
  Command& Group(std::string name, std::string usage);
  Command& Leaf(std::string name, std::string usage, std::vector<Flag> flags, Action action);
  // The child built from a definition, with its own subcommands.
  Command& Add(const CommandSpec& def);
  // The same definition under a second parent (`login` is `utils login`).
  Command& Alias(const CommandSpec& original);
  const Flag* FindFlag(const std::string& name) const;
  std::string Path() const;  // "kvctl vault create aws"
};

class Context {
 public:
  struct Level {
    const Command* command;
    std::map<std::string, std::string> values;  // canonical flag name -> text value
    std::map<std::string, bool> given;          // given on the command line or by env
  };

  // Reading a flag that neither the running command, the commands above it
  // nor the globals declare is a fault of the program: it aborts, naming
  // the flag and the command, instead of passing for a flag left empty.
  std::string String(const std::string& name) const;
  bool Bool(const std::string& name) const;
  int64_t Int(const std::string& name) const;
  bool IsSet(const std::string& name) const;
  const Command& command() const { return *levels_.back().command; }

  std::vector<Level> levels_;  // root (global flags) first, the running command last

 private:
  const Level* declaring(const std::string& name, const Flag** flag) const;
  [[noreturn]] void undeclared(const std::string& name) const;
};

struct App {
  std::string name;      // "YELT CLI"
  std::string version;   // "2.1.8"
  std::string usage;     // the description line
  std::unique_ptr<Command> root;  // holds the global flags and the top-level commands
};

// Parses argv, runs the selected action and returns the exit status.
// Help, version, parser errors and action errors are written here.
int Run(App& app, int argc, char** argv);

// Help text of a command (the root shows the application record).
std::string HelpText(const App& app, const Command& cmd);

}  // namespace cli
