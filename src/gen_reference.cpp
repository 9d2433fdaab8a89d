// Build-time writer of the manual page and the completion scripts from the
// command tree: kvctl-gen-reference OUTDIR DATE
#include <cstdio>
#include <fstream>
#include <string>

#include "cli/reference.hpp"
#include "commands/command_tree.hpp"
#include "commands/value_hints.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTDIR YYYY-MM-DD\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  cli::App app = commands::BuildApp("kvctl", "");
  // The defaults by flag name are needed only here; kvctl's start-up does
  // not pay for them.
  commands::AnnotateValues(*app.root);
  const std::pair<const char*, std::string> files[] = {
      {"kvctl.1", cli::ManPage(app, argv[2])},
      {"kvctl.bash", cli::BashCompletion(app)},
      {"_kvctl", cli::ZshCompletion(app)},
      {"kvctl.fish", cli::FishCompletion(app)},
  };
  for (const auto& [name, text] : files) {
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), name);
      return 1;
    }
  }
  return 0;
}
