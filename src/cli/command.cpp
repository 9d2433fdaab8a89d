/*
 * Builds the tree of commands, reads a command line against it and runs the one action it selects.
 * Run turns argv into a word list; runParsed then goes down the tree level by level, with
 * parseFlags taking the flags off the front of the list and the next word choosing the child. Each
 * level's flag values are kept as text in a Context, which the action later asks by flag name,
 * innermost command first. Help, usage errors and spelling suggestions are worded from the same
 * tree.
 */
#include "cli/command.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/console.hpp"
#include "base/exit.hpp"
#include "base/format.hpp"
#include "base/strings.hpp"

namespace cli {

// The three factories set only the default that goes with their kind; the other two keep their
// initial values, and defaultValue does not read them.
Flag Flag::Text(std::string name, std::string usage, std::string def) {
  Flag f;
  f.name = std::move(name);
  f.kind = FlagKind::Text;
  f.usage = std::move(usage);
  f.defaultText = std::move(def);
  return f;
}

Flag Flag::Bool(std::string name, std::string usage, bool def) {
  Flag f;
  f.name = std::move(name);
  f.kind = FlagKind::Bool;
  f.usage = std::move(usage);
  f.defaultBool = def;
  return f;
}

Flag Flag::Int(std::string name, std::string usage, int64_t def) {
  Flag f;
  f.name = std::move(name);
  f.kind = FlagKind::Int;
  f.usage = std::move(usage);
  f.defaultInt = def;
  return f;
}

// Names compare exactly, case included, and without dashes: parseFlags strips those first.
bool Flag::Matches(const std::string& n) const {
  return n == name || std::find(aliases.begin(), aliases.end(), n) != aliases.end();
}

// The child is held by a unique_ptr, so the returned reference stays good while siblings are
// added. Its parent pointer is raw: this command must stay at its address for as long as its
// children are used.
Command& Command::Group(std::string n, std::string u) {
  auto c = std::make_unique<Command>(std::move(n), std::move(u));
  c->parent = this;
  subcommands.push_back(std::move(c));
  return *subcommands.back();
}

Command& Command::Leaf(std::string n, std::string u, std::vector<Flag> f, Action a) {
  Command& c = Group(std::move(n), std::move(u));
  c.flags = std::move(f);
  c.action = std::move(a);
  return c;
}

CommandSpec Group(std::string name, std::string usage, std::vector<CommandSpec> commands) {
  return CommandSpec{.name = std::move(name), .usage = std::move(usage), .subcommands = std::move(commands)};
}

// Copies the definition together with everything below it, so the same spec can be added again
// under another parent. A spec without an action gives a command that prints its help when a run
// ends on it.
Command& Command::Add(const CommandSpec& def) {
  Command& c = Leaf(def.name, def.usage, def.flags, def.action);
  c.description = def.description;
  c.argsUsage = def.argsUsage;
  for (const auto& sub : def.subcommands) c.Add(sub);
  return c;
}

// The result is a separate copy, so a later change to one does not reach the other, and Path gives
// each the words of its own place in the tree.
Command& Command::Alias(const CommandSpec& original) { return Add(original); }

// The pointer leads into the flags vector, so adding flags to this command afterwards can
// invalidate it. If two flags share a name, the first one declared wins.
const Flag* Command::FindFlag(const std::string& n) const {
  for (const auto& f : flags) {
    if (f.Matches(n)) return &f;
  }
  return nullptr;
}

// Climbs to the root, whose name is the program's. The completion tables use this exact text as
// their key.
std::string Command::Path() const {
  return parent ? parent->Path() + " " + name : name;
}

// ---- Context ----

const Context::Level* Context::declaring(const std::string& name, const Flag** flag) const {
  // Searches from the running command up to the root, so a command's own flag hides a global flag
  // of the same name.
  for (auto it = levels_.rbegin(); it != levels_.rend(); ++it) {
    if (const Flag* f = it->command->FindFlag(name)) {
      *flag = f;
      return &*it;
    }
  }
  return nullptr;
}

void Context::undeclared(const std::string& name) const {
  const std::string command = levels_.empty() ? "(none)" : levels_.back().command->Path();
  std::fprintf(stderr, "internal error: command '%s' reads flag '%s' that it does not declare\n",
               command.c_str(), name.c_str());
  std::fflush(stderr);
  std::abort();
}

std::string Context::String(const std::string& name) const {
  const Flag* f = nullptr;
  const Level* l = declaring(name, &f);
  if (!l) undeclared(name);
  // The caller may have asked by an alias, while values is keyed by the canonical name, hence
  // f->name and not name.
  auto it = l->values.find(f->name);
  return it == l->values.end() ? "" : it->second;
}

// parseFlags stores a Bool as "true" or "false" whichever spelling was typed, so one comparison is
// enough.
bool Context::Bool(const std::string& name) const { return String(name) == "true"; }

int64_t Context::Int(const std::string& name) const {
  std::string s = String(name);
  // Base 10 is enough here: parseFlags has already rewritten a typed 0x10 as "16".
  return s.empty() ? 0 : std::strtoll(s.c_str(), nullptr, 10);
}

bool Context::IsSet(const std::string& name) const {
  const Flag* f = nullptr;
  const Level* l = declaring(name, &f);
  if (!l) undeclared(name);
  auto it = l->given.find(f->name);
  // An entry can exist and be false, because the environment pass in parseFlags creates one for
  // each flag it looks up. The key alone therefore proves nothing.
  return it != l->given.end() && it->second;
}

// ---- parsing ----

namespace {

// Thrown by parseFlags and caught in runParsed. A non-empty unknownFlag selects the short answer
// with suggestions; otherwise the usage and options are printed before the message.
struct ParseError {
  std::string message;
  std::string unknownFlag = {};  // the name as typed, when that is the fault
};

std::optional<bool> parseBool(const std::string& s) {
  static const char* yes[] = {"1", "t", "T", "TRUE", "true", "True"};
  static const char* no[] = {"0", "f", "F", "FALSE", "false", "False"};
  for (auto y : yes) if (s == y) return true;
  for (auto n : no) if (s == n) return false;
  return std::nullopt;
}

// Whole numbers as the flag syntax takes them: decimal, or 0x/0o/0b/0 prefixed.
std::optional<int64_t> parseInt(std::string s) {
  if (s.empty()) return std::nullopt;
  bool neg = false;
  size_t i = 0;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    i = 1;
  }
  int base = 10;
  std::string digits = s.substr(i);
  // 0x1F gives base 16 and digits "1F"; 017 gives base 8 and digits "17", which is 15. A lone 0
  // skips this block and stays decimal. Underscores are dropped only on this path, so 0x1_0 is 16
  // while 1_000 is refused.
  if (digits.size() > 1 && digits[0] == '0') {
    char p = static_cast<char>(std::tolower(static_cast<unsigned char>(digits[1])));
    if (p == 'x') base = 16, digits = digits.substr(2);
    else if (p == 'o') base = 8, digits = digits.substr(2);
    else if (p == 'b') base = 2, digits = digits.substr(2);
    else base = 8, digits = digits.substr(1);
    std::erase(digits, '_');
  }
  if (digits.empty()) return std::nullopt;
  // strtoull would itself accept leading spaces, a second sign or another 0x, so forms like "--5"
  // are stopped here. A digit too large for the base, as in 09, passes this loop and is caught by
  // the end check below.
  for (char c : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  // strtoull reports overflow through errno but does not reset it on success, so an old value has
  // to be cleared first.
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(digits.c_str(), &end, base);
  if (errno != 0 || *end != '\0') return std::nullopt;
  // Below zero the magnitude may be one larger: 9223372036854775808 is accepted with a minus sign
  // and refused without it. The subtraction is unsigned, so it wraps to the right bit pattern
  // instead of overflowing.
  if (neg) {
    if (v > 9223372036854775808ULL) return std::nullopt;
    return static_cast<int64_t>(0 - v);
  }
  if (v > 9223372036854775807ULL) return std::nullopt;
  return static_cast<int64_t>(v);
}

std::string defaultValue(const Flag& f) {
  switch (f.kind) {
    case FlagKind::Bool: return f.defaultBool ? "true" : "false";
    case FlagKind::Int: return std::to_string(f.defaultInt);
    default: return f.defaultText;
  }
}

enum class Builtin { None, Help, Version };

// Parses the flags of one level; stops at the first non-flag argument.
Builtin parseFlags(const Command& cmd, bool isRoot, std::vector<std::string>& args,
                   Context::Level& level) {
  // Each flag of the level gets a value up front, so Context::String finds text even for a flag
  // nobody gave.
  for (const auto& f : cmd.flags) level.values[f.name] = defaultValue(f);
  Builtin builtin = Builtin::None;
  size_t i = 0;
  while (i < args.size()) {
    const std::string& a = args[i];
    // A lone "-" is an ordinary word. Anything longer that starts with a dash is read as a flag,
    // so a negative number can only stand as a flag's value.
    if (a.size() < 2 || a[0] != '-') break;
    if (a == "--") {
      ++i;
      break;
    }
    size_t dashes = a[1] == '-' ? 2 : 1;
    std::string body = a.substr(dashes);
    if (body.empty() || body[0] == '-' || body[0] == '=') {
      throw ParseError{"bad flag syntax: " + a};
    }
    std::optional<std::string> value;
    // Splits at the first "=" only: --set=a=b gives the name set and the value a=b. With --set=
    // the value is empty but present, so the next word is not taken.
    if (auto eq = body.find('='); eq != std::string::npos) {
      value = body.substr(eq + 1);
      body = body.substr(0, eq);
    }
    ++i;
    const Flag* f = cmd.FindFlag(body);
    if (!f) {
      // Reached only when the command declares no such flag, so a declared -h or -v takes
      // precedence. Reading goes on afterwards, and help wins over version in either order.
      if (body == "help" || body == "h") {
        builtin = Builtin::Help;
        continue;
      }
      if (isRoot && (body == "version" || body == "v")) {
        if (builtin == Builtin::None) builtin = Builtin::Version;
        continue;
      }
      throw ParseError{"flag provided but not defined: -" + body, body};
    }
    // A Bool never takes the next word. In "--force false" the word false ends this level's flags;
    // turning the flag off needs --force=false.
    if (f->kind == FlagKind::Bool) {
      bool b = true;
      if (value) {
        auto pb = parseBool(*value);
        if (!pb) throw ParseError{"invalid boolean value " + base::Quote(*value) + " for -" + body + ": parse error"};
        b = *pb;
      }
      level.values[f->name] = b ? "true" : "false";
    } else {
      if (!value) {
        if (i >= args.size()) throw ParseError{"flag needs an argument: -" + body};
        // The next word is taken whatever it looks like, so "--count -5" works and "--name
        // --other" makes --other the value.
        value = args[i++];
      }
      if (f->kind == FlagKind::Int) {
        auto pi = parseInt(*value);
        if (!pi) throw ParseError{"invalid value " + base::Quote(*value) + " for flag -" + body + ": parse error"};
        level.values[f->name] = std::to_string(*pi);
      } else {
        level.values[f->name] = *value;
      }
    }
    level.given[f->name] = true;
  }
  // What stays begins with the first unread word, which runParsed takes as a command name or a
  // stray argument. A "--" that ended the flags is erased too.
  args.erase(args.begin(), args.begin() + static_cast<long>(i));

  // Environment sources fill what the command line left out.
  for (const auto& f : cmd.flags) {
    if (level.given[f.name]) continue;
    for (const auto& env : f.envVars) {
      const char* v = std::getenv(env.c_str());
      if (v == nullptr || *v == '\0') continue;
      std::string text = v;
      // The first variable with text decides: if that text does not parse, the run stops here and
      // the next variable is not tried.
      if (f.kind == FlagKind::Bool) {
        auto pb = parseBool(text);
        if (!pb) throw ParseError{"could not parse " + base::Quote(text) + " as bool value from environment variable " + base::Quote(env) + " for flag " + f.name};
        text = *pb ? "true" : "false";
      } else if (f.kind == FlagKind::Int) {
        auto pi = parseInt(text);
        if (!pi) throw ParseError{"could not parse " + base::Quote(text) + " as int value from environment variable " + base::Quote(env) + " for flag " + f.name};
        text = std::to_string(*pi);
      }
      level.values[f.name] = text;
      level.given[f.name] = true;
      break;
    }
  }
  return builtin;
}

std::string flagNames(const Flag& f) {
  std::string out;
  std::vector<std::string> names{f.name};
  names.insert(names.end(), f.aliases.begin(), f.aliases.end());
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += (names[i].size() == 1 ? "-" : "--") + names[i];
    if (f.kind != FlagKind::Bool) out += " value";
  }
  return out;
}

std::string flagHelp(const Flag& f) {
  std::string text = f.usage;
  // An Int default is shown even when it is 0, while an empty Text default and a false Bool are
  // left out.
  if (f.kind == FlagKind::Text && !f.defaultText.empty()) {
    text += " (default: " + base::Quote(f.defaultText) + ")";
  } else if (f.kind == FlagKind::Int) {
    text += " (default: " + std::to_string(f.defaultInt) + ")";
  } else if (f.kind == FlagKind::Bool && f.defaultBool) {
    text += " (default: true)";
  }
  for (const auto& e : f.envVars) text += " [$" + e + "]";
  if (f.required) text += " (required)";
  return text;
}

std::string twoColumns(const std::vector<std::pair<std::string, std::string>>& rows) {
  size_t w = 0;
  for (const auto& r : rows) w = std::max(w, r.first.size());
  std::string out;
  for (const auto& r : rows) {
    // The longest left cell gets two spaces after it and shorter ones are padded to match: beside
    // a 5-byte cell, a 3-byte one gets four.
    out += "   " + r.first + std::string(w - r.first.size() + 2, ' ') + r.second + "\n";
  }
  return out;
}

std::string programName(const App& app) { return app.root->name; }

// The USAGE line and the flags: what a usage error shows.
std::string usageSection(const App& app, const Command& cmd) {
  // The root is recognised by its address, so cmd has to be the object in the tree and not a copy.
  const bool isRoot = &cmd == app.root.get();
  std::string out = "USAGE:\n   " + (isRoot ? programName(app) : cmd.Path());
  if (isRoot) {
    out += " [global options] command [command options] [arguments...]\n\n";
  } else if (!cmd.subcommands.empty()) {
    out += " command [command options] [arguments...]\n\n";
  } else {
    out += " [command options]" + (cmd.argsUsage.empty() ? "" : " " + cmd.argsUsage) + "\n\n";
  }
  return out;
}

std::string optionsSection(const App& app, const Command& cmd) {
  const bool isRoot = &cmd == app.root.get();
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& f : cmd.flags) rows.emplace_back(flagNames(f), flagHelp(f));
  rows.emplace_back("--help, -h", "show help");
  if (isRoot) rows.emplace_back("--version, -v", "print the version");
  return (isRoot ? "GLOBAL OPTIONS:\n" : "OPTIONS:\n") + twoColumns(rows);
}

// Optimal string alignment distance, ignoring ASCII case: a swapped pair of
// letters ("outptu") counts as one edit.
size_t typoDistance(const std::string& a, const std::string& b) {
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1, 0));
  // d[i][j] is the number of edits from the first i letters of a to the first j of b. Against an
  // empty word that is the length itself, which fills the borders.
  for (size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (size_t i = 1; i <= n; ++i) {
    for (size_t j = 1; j <= m; ++j) {
      size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // For "outptu" against "output" this holds at i = j = 6: the last two letters are crossed,
      // so the result is d[4][4] + 1 = 1 instead of 2.
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1])) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[n][m];
}

// The names an operator most likely meant: the nearest within a third of the
// word's length, then those the word begins. One letter is too little to guess from.
std::vector<std::string> closestNames(const std::string& typed, const std::vector<std::string>& names) {
  std::vector<std::string> out;
  if (typed.size() < 2) return out;
  // Words of two to five letters allow one edit, six to eight allow two. best starts one past the
  // limit, so it stays there when no name is near enough and the next loop adds nothing.
  const size_t limit = std::max<size_t>(1, typed.size() / 3);
  size_t best = limit + 1;
  for (const auto& n : names) best = std::min(best, typoDistance(typed, n));
  for (const auto& n : names) {
    if (best <= limit && typoDistance(typed, n) == best) out.push_back(n);
  }
  for (const auto& n : names) {
    // Catches abbreviations that are many edits away, such as "proj" for "projects". They come
    // after the near misses, so the cut to three drops them first.
    bool prefix = typed.size() >= 3 && n.size() > typed.size() &&
                  base::Lower(n.substr(0, typed.size())) == base::Lower(typed);
    if (prefix && std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
  }
  if (out.size() > 3) out.resize(3);
  return out;
}

// "; did you mean 'a' or 'b'?", empty when nothing is close.
std::string didYouMean(const std::vector<std::string>& names) {
  if (names.empty()) return "";
  std::string out = "; did you mean ";
  for (size_t i = 0; i < names.size(); ++i) {
    // Three names read 'a', 'b' or 'c'; two read 'a' or 'b'.
    if (i) out += i + 1 == names.size() ? " or " : ", ";
    out += "'" + names[i] + "'";
  }
  return out + "?";
}

std::string unknownTopic(const Command& cmd, const std::string& word) {
  std::vector<std::string> names;
  for (const auto& c : cmd.subcommands) names.push_back(c->name);
  // A command without children offers no names at all, so its message carries no suggestion.
  if (!cmd.subcommands.empty()) names.push_back("help");
  return "No help topic for '" + word + "'" + didYouMean(closestNames(word, names));
}

std::string unknownFlag(const Command& cmd, bool isRoot, const std::string& word) {
  std::vector<std::string> names;
  auto add = [&](const std::string& n) { names.push_back((n.size() == 1 ? "-" : "--") + n); };
  for (const auto& f : cmd.flags) {
    add(f.name);
    for (const auto& a : f.aliases) add(a);
  }
  add("help");
  if (isRoot) add("version");
  std::vector<std::string> bare;
  // The comparison runs on names without dashes, so that dashes do not count as matching letters;
  // they are put back on the names chosen.
  for (const auto& n : names) bare.push_back(n.substr(n.find_first_not_of('-')));
  std::vector<std::string> close = closestNames(word, bare);
  for (auto& c : close) c = (c.size() == 1 ? "-" : "--") + c;
  return "flag provided but not defined: -" + word + didYouMean(close);
}

}  // namespace

std::string HelpText(const App& app, const Command& cmd) {
  const bool isRoot = &cmd == app.root.get();
  std::string out = "NAME:\n   ";
  if (isRoot) {
    out += app.name + " - " + app.usage + "\n\n";
  } else {
    out += cmd.Path() + " - " + cmd.usage + "\n\n";
  }
  out += usageSection(app, cmd);
  if (isRoot) out += "VERSION:\n   " + app.version + "\n\n";
  if (!cmd.description.empty()) out += "DESCRIPTION:\n   " + cmd.description + "\n\n";
  if (!cmd.subcommands.empty()) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& c : cmd.subcommands) rows.emplace_back(c->name, c->usage);
    rows.emplace_back("help, h", "Shows a list of commands or help for one command");
    out += "COMMANDS:\n" + twoColumns(rows) + "\n";
  }
  return out + optionsSection(app, cmd);
}

namespace {

const Command* subcommand(const Command& cmd, const std::string& name) {
  for (const auto& c : cmd.subcommands) {
    if (c->name == name) return c.get();
  }
  return nullptr;
}

int fail(const std::string& message) { return Finish(Usage(message)); }

// Each pass of the loop reads one command's flags and then either stops or moves to a child. Usage
// errors return through fail with status 1; help and version return 0 without running an action.
int runParsed(App& app, std::vector<std::string> args) {
  Context ctx;
  const Command* cmd = app.root.get();
  while (true) {
    Context::Level level{cmd, {}, {}};
    Builtin builtin;
    try {
      builtin = parseFlags(*cmd, cmd == app.root.get(), args, level);
    } catch (const ParseError& e) {
      // Usage errors belong to stderr: stdout may be feeding another program.
      if (!e.unknownFlag.empty()) return fail(unknownFlag(*cmd, cmd == app.root.get(), e.unknownFlag));
      base::Err(usageSection(app, *cmd) + optionsSection(app, *cmd));
      return fail(e.message);
    }
    if (builtin == Builtin::Help) {
      base::Out(HelpText(app, *cmd));
      return 0;
    }
    if (builtin == Builtin::Version) {
      base::Out(app.name + " version " + app.version + "\n");
      return 0;
    }
    ctx.levels_.push_back(std::move(level));
    // A group with words left goes on to look up a child, so words can remain after the loop only
    // for a command without children.
    if (cmd->subcommands.empty() || args.empty()) break;
    const std::string& word = args.front();
    if (word == "help" || word == "h") {
      // `help a b c` shows the deepest command named.
      const Command* topic = cmd;
      for (size_t i = 1; i < args.size(); ++i) {
        const Command* next = subcommand(*topic, args[i]);
        if (!next) return fail(unknownTopic(*topic, args[i]));
        topic = next;
      }
      base::Out(HelpText(app, *topic));
      return 0;
    }
    const Command* next = subcommand(*cmd, word);
    if (!next) return fail(unknownTopic(*cmd, word));
    cmd = next;
    // word refers into args and dangles after this erase, so the lookup and its error message have
    // to come first.
    args.erase(args.begin());
  }

  // No command takes positional words: a stray one (and every flag after
  // it, which the flag syntax stops reading at) is refused before anything runs.
  if (!args.empty()) {
    base::Err(usageSection(app, *cmd) + optionsSection(app, *cmd));
    return fail("unexpected argument '" + args.front() + "'");
  }

  const Context::Level& here = ctx.levels_.back();
  std::vector<std::string> missing;
  for (const auto& f : cmd->flags) {
    auto it = here.given.find(f.name);
    // A default does not satisfy a required flag; only the command line or a non-empty environment
    // variable does. The flags checked are those of the running command.
    if (f.required && (it == here.given.end() || !it->second)) missing.push_back(f.name);
  }
  if (!missing.empty()) {
    std::string names;
    for (size_t i = 0; i < missing.size(); ++i) names += (i ? ", " : "") + missing[i];
    return fail(base::Sprintf(missing.size() == 1 ? "Required flag %s not set" : "Required flags %s not set",
                              base::Quote(names).c_str()));
  }

  if (!cmd->action) {
    base::Out(HelpText(app, *cmd));
    return 0;
  }
  // The action gets the levels of all enclosing commands too, so it can read their flags and the
  // globals.
  return Finish(cmd->action(ctx));
}

}  // namespace

// argv[0] is skipped: the program's name in messages comes from the root command.
int Run(App& app, int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  int status = runParsed(app, std::move(args));
  std::fflush(stdout);
  return status;
}

}  // namespace cli
