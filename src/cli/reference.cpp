/*
 * Turns the command tree into a roff manual page and into completion scripts for bash, zsh and
 * fish, each returned as one string. The page is written while walking the tree, with its text
 * escaped by roff. The scripts share one gathering step, completionData, whose rows become lookup
 * tables keyed by command path; a fixed script body follows that works out the path from the typed
 * words and looks it up. Names kept by the appliance are not in the tables: the scripts run the
 * program again to ask for them.
 */
#include "cli/reference.hpp"

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace cli {
namespace {

// Both pointers refer to string literals, so nothing here is owned or freed. One name may list
// several variables that share a text.
struct EnvDoc {
  const char* name;
  const char* text;
};

// Variables read outside any flag's own environment source.
const std::vector<EnvDoc>& generalEnvironment() {
  // Built on the first call and kept until the program ends, so the reference handed out stays
  // valid. The page prints the entries in this order. Texts are written plain: ManPage passes them
  // through roff, and a roff escape typed here would be printed literally.
  static const std::vector<EnvDoc> vars = {
      {"KV_USERNAME, KV_PASSWORD, KV_SECRET, KV_SERVER",
       "Login credentials and appliance URL; they take precedence over the flags of login. "
       "KV_SECRET is used when KV_PASSWORD is empty."},
      {"KV_TLS_VERIFY",
       "HTTPS certificates and host names are verified against the trusted authorities unless this is "
       "exactly false."},
      {"KV_CA_FILE",
       "A PEM file of certificate authorities trusted for connections to the appliance in addition to "
       "the system's (an appliance with a certificate from a private authority)."},
      {"KV_IN_AUTOMATION", "true: no informational or debug lines; OUTPUT: lines are written instead."},
      {"KV_DEBUG",
       "true: debug lines, among them the reason of a failed TLS handshake and one line per request to the "
       "appliance (method, URL, status, bytes, milliseconds; never the token or a body)."},
      {"KV_STRICT",
       "true: every failure a command reports exits 1 (a transport failure 2), an appliance answer that "
       "refuses what was asked included, discover get error-logs when a host ended unreachable, in error or "
       "timed out (after its report is written), and a run whose session the appliance refused (HTTP 401); "
       "an answer that it exists already still exits 0."},
      {"KV_CONFIG",
       "The session file that every command reads and login writes (default ~/.korvel/config.json): one "
       "file per appliance. It is written owner-only (0600) and whole or not at all; a missing folder is "
       "created owner-only. Completion and the hosts of discover local --inventory use it too; the tool "
       "caches and the upload folder stay in ~/.korvel."},
      {"HOME", "Where the session file (unless KV_CONFIG names one) and the tool caches are kept."},
      {"TMPDIR", "Parent of temporary krb5.conf copies (default /tmp)."},
      {"PATH", "Where docker, its compose tool, sudo and kvctlHelmConverter are looked for."},
      {"KV_OFFLINE_SECRET", "The host secret of discover local when --password is not given."},
      {"KV_WINRM_PORT", "Port of the WinRM listener of Windows hosts in offline discovery (default 5986)."},
      {"KV_HOST_ROOT",
       "Appliance commands only: a folder under which every fixed host path they use is taken instead."},
      {"KV_DB_WAIT_SECONDS", "Appliance commands only: replaces each fixed wait of the database steps."},
      {"KV_REGISTRY_ACCOUNT",
       "patch appliance --all: the registry account number that marks the appliance's own images."},
      {"KV_ANSWER_LIMIT_MIB",
       "The most of one appliance answer kept in memory, in whole MiB (default 512); a larger answer "
       "ends the command with exit status 2."},
      {"KV_HOST_OUTPUT_LIMIT_MIB",
       "The most output read from one host over SSH or WinRM, in whole MiB (default 64); past it that "
       "host ends."},
      {"KV_IDLE_TIMEOUT_SECONDS",
       "An exchange with a host that moves no byte for this many seconds is given up (default 600)."},
  };
  return vars;
}

// Visits a command before its children, and children in the order they were added. The manual
// relies on this to put a group's section ahead of those of its subcommands. A command added under
// two parents is visited once for each, with a different Path.
void walk(const Command& cmd, const std::function<void(const Command&)>& visit) {
  visit(cmd);
  for (const auto& sub : cmd.subcommands) walk(*sub, visit);
}

// The canonical name comes first, so lists made from this show it ahead of the aliases.
std::vector<std::string> namesOf(const Flag& f) {
  std::vector<std::string> names{f.name};
  names.insert(names.end(), f.aliases.begin(), f.aliases.end());
  return names;
}

std::string dashed(const std::string& name) { return (name.size() == 1 ? "-" : "--") + name; }

// ---- manual page ----

// Escapes for roff; characters beyond ASCII become \[uXXXX] so that the
// page renders the same whatever the reader's input encoding.
std::string roff(const std::string& text) {
  // Works on plain text and must be applied once: a second pass would turn the backslash of an
  // escape into \e and print the escape itself. Callers therefore add font changes and requests
  // around the result, not before the call.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      // A bare hyphen may be set as a typographic one; \- gives the minus sign that can be
      // searched for and pasted into a shell.
      out += "\\-";
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // The first byte of a UTF-8 sequence tells how many follow, and the shifted mask keeps its
      // payload bits. For é, bytes C3 A9, extra is 1, the mask 0x1F leaves 3, and (3 << 6) | 0x29
      // is 0xE9, written \[u00E9].
      int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
      unsigned cp = c & (0x3F >> extra);
      // The bound on i keeps a sequence cut off at the end of the text from reading past it. i is
      // advanced here, so the outer loop does not see the following bytes again.
      for (int k = 0; k < extra && i + 1 < text.size(); ++k) cp = (cp << 6) | (text[++i] & 0x3F);
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\[u%04X]", cp);
      out += buf;
    }
  }
  // A line that begins with a dot or an apostrophe is a request to roff and would vanish from the
  // page. The zero-width \& in front makes it ordinary text.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

std::string roffFlag(const Flag& f) {
  std::string out;
  std::vector<std::string> names = namesOf(f);
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    // Only the name is escaped; the \fB and \fR around it have to reach roff as they are.
    out += "\\fB" + roff(dashed(names[i])) + "\\fR";
    if (f.kind != FlagKind::Bool) out += " \\fIvalue\\fR";
  }
  return out;
}

// Puts the sentences together as plain text and escapes them in one go at the end. With usage
// "Port to use" and an Int default of 22 the result is "Port to use. Default: 22."
std::string roffFlagText(const Flag& f) {
  std::string text = f.usage;
  if (!text.empty() && text.back() != '.') text += ".";
  if (!f.choices.empty()) {
    text += " One of:";
    for (const auto& c : f.choices) text += " " + c;
    text += ".";
  }
  if (f.kind == FlagKind::Text && !f.defaultText.empty()) text += " Default: " + f.defaultText + ".";
  // An Int default is printed even when it is 0, as in the command's own help, while an empty Text
  // default and a false Bool stay out.
  if (f.kind == FlagKind::Int) text += " Default: " + std::to_string(f.defaultInt) + ".";
  if (f.kind == FlagKind::Bool && f.defaultBool) text += " Default: true.";
  for (const auto& e : f.envVars) text += " Environment: " + e + ".";
  if (f.required) text += " Required.";
  return roff(text);
}

std::string roffFlags(const std::vector<Flag>& flags) {
  std::string out;
  // .TP takes the next line as the tag and what follows as the indented body, so the names and the
  // text must be on separate lines.
  for (const auto& f : flags) out += ".TP\n" + roffFlag(f) + "\n" + roffFlagText(f) + "\n";
  return out;
}

// ---- completion data shared by the three shells ----

struct CompletionData {
  // The path is the full Command::Path, program name included. The scripts rebuild the same text
  // word by word from the command line, so both sides must join with single spaces.
  std::vector<std::pair<std::string, std::string>> subs;   // path -> subcommand names
  std::vector<std::pair<std::string, std::string>> flags;  // path -> flag names (no dashes)
  // Lets a script skip the word after such a flag; otherwise a value spelled like a subcommand
  // would be taken for one and change the path.
  std::vector<std::pair<std::string, std::string>> takes;  // path -> names that take a value
  std::vector<std::pair<std::string, std::string>> values; // "path name" -> =choices, @file, @dir, !kind
};

// The first character tells the scripts what to do with the rest: "=" offers the listed words, "@"
// completes files or folders, "!" asks the program for names of that kind. Choices win over a
// hint. A new form has to be handled in all three script bodies.
std::string valueSpec(const Flag& f) {
  if (!f.choices.empty()) {
    std::string s = "=";
    // The scripts split this list at spaces, so a choice that contains a space would be offered as
    // two.
    for (size_t i = 0; i < f.choices.size(); ++i) s += (i ? " " : "") + f.choices[i];
    return s;
  }
  switch (f.hint) {
    case ValueHint::File: return "@file";
    case ValueHint::Dir: return "@dir";
    case ValueHint::Project: return "!projects";
    case ValueHint::Vault: return "!vaults";
    case ValueHint::Node: return "!nodes";
    case ValueHint::Profile: return "!profiles";
    // Nothing is recorded for such a flag. It still appears among those that take a value, so the
    // scripts offer nothing after it instead of subcommand names.
    default: return "";
  }
}

// One pass over the tree fills all four lists, in tree order. A command without subcommands gets
// no row in subs, and one whose flags are all Bool gets none in takes; the scripts read an absent
// row as an empty list.
CompletionData completionData(const App& app) {
  CompletionData d;
  walk(*app.root, [&](const Command& cmd) {
    const std::string path = cmd.Path();
    const bool isRoot = &cmd == app.root.get();
    if (!cmd.subcommands.empty()) {
      std::string names;
      for (const auto& s : cmd.subcommands) names += s->name + " ";
      // help is not a command in the tree but the parser accepts it in every group, so it is added
      // by hand. It also ends the list without a trailing space.
      d.subs.emplace_back(path, names + "help");
    }
    std::string all, takes;
    for (const auto& f : cmd.flags) {
      // Each alias gets its own entry, because the scripts look up the name as typed and do not
      // know which flag it belongs to.
      for (const auto& n : namesOf(f)) {
        all += n + " ";
        if (f.kind != FlagKind::Bool) takes += n + " ";
        if (std::string want = valueSpec(f); !want.empty()) d.values.emplace_back(path + " " + n, want);
      }
    }
    // The parser answers these without a declaration, and version only at the root, so they cannot
    // come from cmd.flags.
    all += isRoot ? "help h version v" : "help h";
    d.flags.emplace_back(path, all);
    // Cuts the last space, since the fish script splits at each single space and would see an
    // empty name after it.
    if (!takes.empty()) d.takes.emplace_back(path, takes.substr(0, takes.size() - 1));
  });
  return d;
}

// Writes one associative array. The -g makes it global even if the script is sourced from inside a
// function. Keys and values go between single quotes as they are, so they must not contain one.
std::string bashTable(const char* name, const std::vector<std::pair<std::string, std::string>>& rows) {
  std::string out = std::string("declare -gA ") + name + "=(\n";
  for (const auto& [k, v] : rows) out += "  ['" + k + "']='" + v + "'\n";
  return out + ")\n";
}

// Writes a function that prints the value for a key and nothing for an unknown one, which the zsh
// and fish scripts call where bash indexes an array. As in bashTable, rows are placed in single
// quotes unescaped.
std::string shellCase(const std::string& fn, const std::vector<std::pair<std::string, std::string>>& rows,
                      bool fish) {
  std::string out;
  if (fish) {
    out += "function " + fn + "\n  switch \"$argv[1]\"\n";
    for (const auto& [k, v] : rows) out += "    case '" + k + "'\n      echo '" + v + "'\n";
    return out + "  end\nend\n";
  }
  out += fn + "() {\n  case \"$1\" in\n";
  for (const auto& [k, v] : rows) out += "    '" + k + "') print -r -- '" + v + "' ;;\n";
  return out + "  esac\n}\n";
}

}  // namespace

// Sections follow the customary order of a manual page. Text taken from the tree goes through
// roff; the fixed passages are already written in roff, with hyphens typed as \-, and must not go
// through it again. date is put into the .TH line as given, so it must not hold a double quote.
std::string ManPage(const App& app, const std::string& date) {
  const std::string prog = app.root->name;
  std::string out;
  out += ".TH KVCTL 1 \"" + date + "\" \"" + roff(prog + " " + app.version) + "\" \"User Commands\"\n";
  out += ".SH NAME\n" + roff(prog) + " \\- command\\-line client of the Korvel appliance (" + roff(app.name) + ")\n";
  out += ".SH SYNOPSIS\n.B " + roff(prog) + "\n[\\fIglobal options\\fR] \\fIcommand\\fR [\\fIsubcommand\\fR ...] "
         "[\\fIcommand options\\fR]\n";
  out += ".SH DESCRIPTION\n"
         "With " + roff(prog) + " an operator logs in to the appliance, keeps credentials in its vaults, builds "
         "and discovers an inventory of Linux and Windows hosts, drives transformation and deployment, and "
         "installs, starts, patches and smoke\\-tests the appliance on its own host. Each run performs one "
         "command and exits.\n.PP\n"
         "Flags are written \\fB\\-\\-name value\\fR, \\fB\\-\\-name=value\\fR or \\fB\\-name value\\fR, after "
         "the command they belong to. Every command takes \\fB\\-\\-help\\fR; \\fB" + roff(prog) +
         " help\\fR \\fIcommand\\fR ... shows the help of the deepest command named. No command takes "
         "positional arguments.\n";
  // The root's flags are described here, which is why the walk for the COMMANDS section leaves the
  // root out.
  out += ".SH GLOBAL OPTIONS\n" + roffFlags(app.root->flags);
  // The parser handles help and version itself and no command has to declare them, so their
  // entries are written out by hand.
  out += ".TP\n\\fB\\-\\-help\\fR, \\fB\\-h\\fR\nShow help.\n";
  out += ".TP\n\\fB\\-\\-version\\fR, \\fB\\-v\\fR\nPrint the version.\n";
  out += ".SH COMMANDS\n";
  // Each command gets a section headed by its full path, so subcommands with the same last word
  // stay apart.
  walk(*app.root, [&](const Command& cmd) {
    if (&cmd == app.root.get()) return;
    out += ".SS \"" + roff(cmd.Path()) + "\"\n" + roff(cmd.usage) + "\n";
    if (!cmd.description.empty()) out += ".PP\n" + roff(cmd.description) + "\n";
    out += ".PP\n.B " + roff(cmd.Path()) + "\n";
    if (!cmd.subcommands.empty()) {
      std::string names;
      for (const auto& s : cmd.subcommands) names += (names.empty() ? "" : " | ") + s->name;
      // A group's synopsis lists its subcommands, such as "aws | gcp ...", up to 60 bytes. Past
      // that it just says "command ..."; the names still follow as sections of their own.
      out += roff(names.size() > 60 ? "command" : names) + " ...\n";
    } else {
      out += "[\\fIcommand options\\fR]\n";
    }
    out += roffFlags(cmd.flags);
  });

  out += ".SH ENVIRONMENT\n";
  // These are the variables no flag declares. Those tied to a flag come from the tree in the walk
  // below.
  for (const auto& e : generalEnvironment()) out += ".TP\n.B " + roff(e.name) + "\n" + roff(e.text) + "\n";
  // One entry is written for each pair of flag and variable, so a variable shared by two commands
  // appears twice, each time with the path it applies to.
  walk(*app.root, [&](const Command& cmd) {
    for (const auto& f : cmd.flags) {
      for (const auto& e : f.envVars) {
        out += ".TP\n.B " + roff(e) + "\nDefault of \\fB" + roff(dashed(f.name)) + "\\fR of \\fB" +
               roff(cmd.Path()) + "\\fR.\n";
      }
    }
  });
  // Fixed text that nothing ties to the code using these paths, so a changed location has to be
  // changed here as well.
  out += ".SH FILES\n"
         ".TP\n.I ~/.korvel/config.json\nThe session kept by login (owner\\-only): appliance URL and token; "
         "KV_CONFIG names another.\n"
         ".TP\n.I ~/.korvel/uploads/\nDefault folder of the result archives that discover upload sends.\n"
         ".TP\n.I ~/.korvel/\nAlso the cache of the discovery tool archives of offline discovery.\n"
         ".TP\n.I ~/.appliance/system.config\nWritten by setup appliance: the installation folder, which holds "
         "kvctl\\-compose.yaml and korvelenv. patch appliance reads root's.\n"
         ".TP\n.I ~/.ssh/known_hosts\nHost keys that SSH connections to Linux hosts are checked against.\n";
  // Also fixed text: it restates in words what ExitStatus decides, including the effect of
  // KV_STRICT, and has to be kept in step with it.
  out += ".SH EXIT STATUS\n"
         ".TP\n.B 0\nSuccess, and most problems that a command reports on the console (for example a login "
         "whose server cannot be reached or fails the TLS check prints \"url is invalid.\"; a flag value that "
         "a command checks itself and finds missing prints \"Invalid usage ...\" on standard output; a "
         "session the appliance refused adds one line on standard error); with KV_STRICT=true these exit 1.\n"
         ".TP\n.B 1\nUsage errors the flag parser finds (unknown command or flag, stray word, a value it cannot "
         "read such as text for a number, a flag marked Required missing), "
         "a missing session, fatal errors, a failed smoke\\-test check or local build, a bulk offline discovery "
         "in which a host failed, and an error\\-log report "
         "that cannot be written.\n"
         ".TP\n.B 2\nA request to the appliance failed in transport (unreachable, time\\-out, TLS) or its "
         "answer could not be read, or login could not save the session file.\n"
         ".TP\n.B 128 + N\nEnded by signal N (SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, "
         "SIGPROF, SIGPWR, a real\\-time signal): the "
         "terminal is restored, started programs are ended and temporary files removed first.\n";
  out += ".SH SEE ALSO\n.BR ssh (1)\n";
  return out;
}

// The script is the four tables, then a body that is the same for any tree apart from two
// placeholders. A changed command or flag alters only the tables.
std::string BashCompletion(const App& app) {
  const std::string prog = app.root->name;
  CompletionData d = completionData(app);
  std::string out = "# bash completion for " + prog + ", written from its command tree.\n";
  // The array names are spelled again inside the body below, so a rename has to be made in both
  // places.
  out += bashTable("_kvctl_subs", d.subs) + bashTable("_kvctl_flags", d.flags) +
         bashTable("_kvctl_takes", d.takes) + bashTable("_kvctl_values", d.values);
  // _kvctl first walks the words before the cursor: known subcommands extend the path, and the
  // value after a flag in the takes table is skipped. For "kvctl vault create" the path grows to
  // "kvctl vault create". Bash usually splits words at "=", so "--project=x" can arrive as three
  // words; that is why the walk sometimes steps by two and why the flag is sought one or two words
  // back. What is offered next is a flag's value, flag names after a dash, or subcommands.
  out += R"BASH(
_kvctl_has() { [[ " $1 " == *" $2 "* ]]; }

# A word as the shell will pass it on: quotes and backslashes taken off.
_kvctl_dequote() {
  local w=$1 out="" c q="" i
  for ((i = 0; i < ${#w}; i++)); do
    c=${w:i:1}
    if [[ $q == "'" ]]; then
      if [[ $c == "'" ]]; then q=""; else out+=$c; fi
    elif [[ $q == '"' ]]; then
      if [[ $c == '"' ]]; then
        q=""
      elif [[ $c == '\' && ${w:i+1:1} == [\"\\\$\`] ]]; then
        out+=${w:i+1:1}; ((i++))
      else
        out+=$c
      fi
    elif [[ $c == "'" || $c == '"' ]]; then
      q=$c
    elif [[ $c == '\' ]]; then
      ((i++)); out+=${w:i:1}
    else
      out+=$c
    fi
  done
  printf '%s' "$out"
}

# Names the appliance keeps, through the program's own hidden entry; silent
# on any failure. A second Tab on the same line within a few seconds (bash
# lists on the second) is answered from the first instead of asking again:
# against an appliance that does not answer, one wait instead of two.
_kvctl_fetch_names() {
  local kind=$1 project="" i w key now
  for ((i = 1; i < ${#COMP_WORDS[@]}; i++)); do
    w=${COMP_WORDS[i]}
    case $w in
      --project=* | -project=*) project=${w#*=} ;;
      --project | -project)
        if [[ ${COMP_WORDS[i+1]} == "=" ]]; then project=${COMP_WORDS[i+2]}; else project=${COMP_WORDS[i+1]}; fi ;;
    esac
  done
  project=$(_kvctl_dequote "$project")
  now=${EPOCHSECONDS:-$(date +%s)}
  key="$kind|$project|${KV_CONFIG-}|${HOME-}|${COMP_LINE:0:COMP_POINT}"
  if [[ $key == "${_kvctl_names_key-}" ]] && ((now - _kvctl_names_time < 5)); then return; fi
  _kvctl_names_out=$("${COMP_WORDS[0]}" __complete "$kind" "$project" 2>/dev/null)
  _kvctl_names_key=$key
  _kvctl_names_time=$now
}

_kvctl_complete_value() {
  local want=$1 cur=$2 prefix=$3 line typed quote=""
  case $want in
    =*) COMPREPLY=($(compgen -P "$prefix" -W "${want#=}" -- "$cur")) ;;
    @file) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- "$cur")) ;;
    @dir) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- "$cur")) ;;
    !*)
      COMPREPLY=()
      # After an opening quote the shell completes inside it (and closes it
      # on a single match): the names go in as that quote needs them.
      case $cur in \"*) quote='"' ;; \'*) quote="'" ;; esac
      typed=$(_kvctl_dequote "$cur")
      _kvctl_fetch_names "${want#!}"
      while IFS= read -r line; do
        [[ -n $line && $line == "$typed"* ]] || continue
        if [[ $quote == '"' ]]; then
          line=${line//\\/\\\\}; line=${line//\"/\\\"}; line=${line//\$/\\\$}; line=${line//\`/\\\`}
          COMPREPLY+=("$line")
        elif [[ $quote == "'" ]]; then
          COMPREPLY+=("${line//\'/\'\\\'\'}")
        else
          COMPREPLY+=("$prefix$(printf '%q' "$line")")
        fi
      done <<<"$_kvctl_names_out"
      ;;
  esac
}

_kvctl() {
  local cword=$COMP_CWORD cur=${COMP_WORDS[COMP_CWORD]} path=__ROOT__ i w name next
  COMPREPLY=()
  for ((i = 1; i < cword; i++)); do
    w=${COMP_WORDS[i]}
    case $w in
      -*)
        name=${w#-}; name=${name#-}
        [[ $name == *=* ]] && continue
        if _kvctl_has "${_kvctl_takes[$path]}" "$name"; then
          next=${COMP_WORDS[i+1]}
          if [[ $next == "=" ]]; then ((i += 2)); else ((i++)); fi
        fi
        ;;
      help | h) ;;
      *) _kvctl_has "${_kvctl_subs[$path]}" "$w" && path="$path $w" ;;
    esac
  done

  # A flag's value: "--flag value", "--flag=value" split at "=", or whole.
  local flag="" prefix=""
  if [[ $cur == "=" ]]; then
    flag=${COMP_WORDS[cword-1]}; cur=""
  elif [[ ${COMP_WORDS[cword-1]} == "=" ]]; then
    flag=${COMP_WORDS[cword-2]}
  elif [[ $cur == -*=* ]]; then
    flag=${cur%%=*}; prefix="$flag="; cur=${cur#*=}
  elif ((cword > 1)) && [[ ${COMP_WORDS[cword-1]} == -* && ${COMP_WORDS[cword-1]} != *=* ]]; then
    name=${COMP_WORDS[cword-1]#-}; name=${name#-}
    _kvctl_has "${_kvctl_takes[$path]}" "$name" && flag=${COMP_WORDS[cword-1]}
  fi
  if [[ -n $flag ]]; then
    name=${flag#-}; name=${name#-}
    local want=${_kvctl_values[$path $name]}
    [[ -n $want ]] && _kvctl_complete_value "$want" "$cur" "$prefix"
    return 0
  fi

  if [[ $cur == -* ]]; then
    local dash="--" n words=()
    [[ $cur == -[!-]* ]] && dash="-"
    for n in ${_kvctl_flags[$path]}; do
      if [[ ${#n} -eq 1 ]]; then words+=("-$n"); else words+=("$dash$n"); fi
    done
    COMPREPLY=($(compgen -W "${words[*]}" -- "$cur"))
    return 0
  fi
  COMPREPLY=($(compgen -W "${_kvctl_subs[$path]}" -- "$cur"))
}
complete -F _kvctl __PROG__
)BASH";
  auto replaceAll = [](std::string s, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that contained the placeholder
    // would not be replaced again without end.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
      s.replace(at, from.size(), to);
    }
    return s;
  };
  // The path starts as the quoted program name, the same text the root's Path gives, so the first
  // table lookup matches.
  out = replaceAll(out, "__ROOT__", "'" + prog + "'");
  return replaceAll(out, "__PROG__", prog);
}

// The same tables and walk as for bash, with the tables as functions. zsh keeps "--flag=value" as
// one word, so the body needs none of the bash steps around a separate "=".
std::string ZshCompletion(const App& app) {
  const std::string prog = app.root->name;
  CompletionData d = completionData(app);
  // zsh's completion system looks for #compdef on the first line of the file to learn which
  // command it serves, so nothing may be put before it.
  std::string out = "#compdef " + prog + "\n# zsh completion for " + prog + ", written from its command tree.\n";
  out += shellCase("_kvctl_subs", d.subs, false) + shellCase("_kvctl_flags", d.flags, false) +
         shellCase("_kvctl_takes", d.takes, false) + shellCase("_kvctl_values", d.values, false);
  // words counts from 1 and its first entry is the program, hence the loops from 2. zsh does not
  // split an expansion by itself: ${=...} splits the table rows at spaces, while (f) splits
  // fetched names at line ends, so a name with spaces stays whole. The closing call runs the
  // completion on the first use too, when zsh loads the file as the function's body.
  out += R"ZSH(
_kvctl_has() { [[ " $1 " == *" $2 "* ]] }

# The words hold what was typed, quotes included: (Q) takes them off.
_kvctl_names() {
  local kind=$1 project="" i
  for ((i = 2; i <= $#words; i++)); do
    case ${words[i]} in
      --project=*|-project=*) project=${(Q)${words[i]#*=}} ;;
      --project|-project) project=${(Q)words[i+1]} ;;
    esac
  done
  ${(Q)words[1]} __complete $kind "$project" 2>/dev/null
}

# No local may be called path: zsh ties it to $PATH.
_kvctl() {
  local cmdpath=__ROOT__ i w name cur=${words[CURRENT]} flag="" prefix="" want
  for ((i = 2; i < CURRENT; i++)); do
    w=${words[i]}
    case $w in
      -*) name=${w#-}; name=${name#-}
          [[ $name == *=* ]] && continue
          _kvctl_has "$(_kvctl_takes $cmdpath)" $name && ((i++)) ;;
      help|h) ;;
      *) _kvctl_has "$(_kvctl_subs $cmdpath)" $w && cmdpath="$cmdpath $w" ;;
    esac
  done
  if [[ $cur == -*=* ]]; then
    flag=${cur%%=*}; prefix="$flag="; cur=${cur#*=}
  elif ((CURRENT > 2)) && [[ ${words[CURRENT-1]} == -* && ${words[CURRENT-1]} != *=* ]]; then
    name=${words[CURRENT-1]#-}; name=${name#-}
    _kvctl_has "$(_kvctl_takes $cmdpath)" $name && flag=${words[CURRENT-1]}
  fi
  if [[ -n $flag ]]; then
    name=${flag#-}; name=${name#-}
    want=$(_kvctl_values "$cmdpath $name")
    case $want in
      '='*) compadd -P "$prefix" -- ${=want#=} ;;
      @file) _files ;;
      @dir) _files -/ ;;
      !*) local -a names; names=(${(f)"$(_kvctl_names ${want#!})"}); compadd -P "$prefix" -- $names ;;
    esac
    return 0
  fi
  if [[ $cur == -* ]]; then
    local dash=-- n; local -a out
    [[ $cur == -[^-]* ]] && dash=-
    for n in ${=$(_kvctl_flags $cmdpath)}; do
      if ((${#n} == 1)); then out+=(-$n); else out+=($dash$n); fi
    done
    compadd -- $out
    return 0
  fi
  compadd -- ${=$(_kvctl_subs $cmdpath)}
}
_kvctl "$@"
)ZSH";
  // Each search starts again at the front, so this ends only because the program name does not
  // contain the placeholder. The 8 is the length of __ROOT__.
  for (size_t at = out.find("__ROOT__"); at != std::string::npos; at = out.find("__ROOT__")) {
    out.replace(at, 8, "'" + prog + "'");
  }
  return out;
}

// Here the script prints its candidates one per line and fish narrows them to what was typed, so
// most branches print whole lists without comparing them to the current word.
std::string FishCompletion(const App& app) {
  const std::string prog = app.root->name;
  CompletionData d = completionData(app);
  std::string out = "# fish completion for " + prog + ", written from its command tree.\n";
  out += shellCase("__kvctl_subs", d.subs, true) + shellCase("__kvctl_flags", d.flags, true) +
         shellCase("__kvctl_takes", d.takes, true) + shellCase("__kvctl_values", d.values, true);
  // toks holds the finished words before the cursor and cur the one being typed. toks[1] is the
  // program, so the walk starts at 2. fish replaces the whole current word, so for "--flag=val"
  // the candidates are printed with "--flag=" in front. The last line turns off fish's own file
  // completion with -f; flags that want a file or folder ask for it through the @file and @dir
  // branches.
  out += R"FISH(
function __kvctl_has
  contains -- $argv[2] (string split ' ' -- "$argv[1]")
end

function __kvctl_complete
  set -l toks (commandline -opc)
  set -l cur (commandline -ct)
  set -l path __ROOT__
  set -l project ''
  set -l i 2
  while test $i -le (count $toks)
    set -l w $toks[$i]
    switch $w
      case '--project=*' '-project=*'
        set project (string replace -r '^[^=]*=' '' -- $w)
      case '--project' '-project'
        set -l j (math $i + 1)
        test $j -le (count $toks); and set project $toks[$j]
    end
    switch $w
      case '-*'
        set -l name (string replace -r '^--?' '' -- $w)
        if not string match -q '*=*' -- $name; and __kvctl_has (__kvctl_takes $path) $name
          set i (math $i + 1)
        end
      case help h
      case '*'
        __kvctl_has (__kvctl_subs $path) $w; and set path "$path $w"
    end
    set i (math $i + 1)
  end
  set -l flag ''
  set -l prefix ''
  if string match -q -- '-*=*' $cur
    set flag (string replace -r '=.*' '' -- $cur)
    set prefix "$flag="
    set cur (string replace -r '^[^=]*=' '' -- $cur)
  else if test (count $toks) -gt 1; and string match -q -- '-*' $toks[-1]; and not string match -q -- '*=*' $toks[-1]
    set -l name (string replace -r '^--?' '' -- $toks[-1])
    __kvctl_has (__kvctl_takes $path) $name; and set flag $toks[-1]
  end
  if test -n "$flag"
    set -l name (string replace -r '^--?' '' -- $flag)
    set -l want (__kvctl_values "$path $name")
    switch "$want"
      case '=*'
        for v in (string split ' ' -- (string sub -s 2 -- $want))
          echo $prefix$v
        end
      case '@file'
        __fish_complete_path $cur
      case '@dir'
        __fish_complete_directories $cur
      case '!*'
        for v in ($toks[1] __complete (string sub -s 2 -- $want) "$project" 2>/dev/null)
          echo $prefix$v
        end
    end
    return
  end
  if string match -q -- '-*' $cur
    set -l dash '--'
    string match -q -r -- '^-[^-]' $cur; and set dash '-'
    for n in (string split ' ' -- (__kvctl_flags $path))
      if test (string length -- $n) -eq 1
        echo -- -$n
      else
        echo -- $dash$n
      end
    end
    return
  end
  string split ' ' -- (__kvctl_subs $path)
end

complete -c __PROG__ -f -a '(__kvctl_complete)'
)FISH";
  for (size_t at = out.find("__ROOT__"); at != std::string::npos; at = out.find("__ROOT__")) {
    out.replace(at, 8, "'" + prog + "'");
  }
  // Unlike the path above, the name goes in unquoted, as the argument of complete -c. The 8 is
  // again the placeholder's length.
  for (size_t at = out.find("__PROG__"); at != std::string::npos; at = out.find("__PROG__")) {
    out.replace(at, 8, prog);
  }
  return out;
}

}  // namespace cli
