// `pellam convertYamlToHelm`: runs the separate chart converter on a
// directory of YAML files. The converter is started directly with its
// arguments as separate words, never through a shell.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>

#include "commands/pellam/convert_yaml_to_helm.hpp"
#include "base/console.hpp"
#include "base/process.hpp"

namespace pellam {
namespace {

constexpr const char* kConverter = "kvctlHelmConverter";

std::string lowerFirst(std::string s) {
  // The cast matters because tolower is undefined for a negative char, which a non-ASCII byte can
  // be.
  if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  return s;
}

// Lowers the first letter so the text reads on after a colon: "Permission denied" becomes
// "permission denied".
std::string errnoText(int err) { return lowerFirst(strerror(err)); }

// stat follows symbolic links, so a link to a program counts. Directories usually carry execute
// bits too, hence the regular-file test. One execute bit out of the three is enough, even if it
// does not apply to the current user.
bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

// The converter on the search path ("" when absent); an empty entry is the
// working directory, as in a shell.
std::string lookPath() {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "";
  size_t start = 0;
  while (true) {
    size_t end = dirs.find(':', start);
    // With PATH "/usr/bin::/opt" the entries are "/usr/bin", "" and "/opt", and the middle one is
    // tried as "./kvctlHelmConverter". An unset PATH acts as one empty entry.
    std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + kConverter;
    if (isExecutableFile(candidate)) return candidate;
    // Tested after the candidate, so the last entry, which has no colon behind it, is still tried.
    if (end == std::string::npos) return "";
    start = end + 1;
  }
}

}  // namespace

cli::Result convertYamlToHelm(cli::Context& ctx) {
  const std::string yamlPath = ctx.String("yamlPath");
  const std::string outputName = ctx.String("outputName");
  if (yamlPath.empty() || outputName.empty()) return cli::Fail("yamlPath and outputName are required");

  std::string program = lookPath();
  if (program.empty()) {
    program = std::string("./") + kConverter;
    struct stat st {};
    if (stat(program.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) {
        return cli::Fail("kvctlHelmConverter not found. Please ensure it's available in $PATH or in the current directory.");
      }
      return cli::Fail("Error checking kvctlHelmConverter: stat " + program + ": " + errnoText(errno));
    }
  }
  const base::ProcessResult r = base::RunProcess(base::ProcessSpec({program, "-f", yamlPath, outputName})
                                                     .Out(base::Stream::Capture)
                                                     .Err(base::Stream::IntoOut));
  if (!r.ok()) return cli::Fail("Error running kvctlHelmConverter: " + r.error + "\nOutput:\n" + r.out);
  base::Out(r.out + "\n");
  base::Out("Converting YAML files to Helm Chart completed\n");
  return cli::Ok();
}

extern const cli::CommandSpec kConvertYamlToHelm{
    .name = "convertYamlToHelm",
    .usage = "Convert YAML files to helm chart",
    .flags = {cli::Flag::Text("yamlPath", "Enter the name of Yaml files path").Required(),
              cli::Flag::Text("outputName", "Path to store helm chart").Required().Hint(cli::ValueHint::File)},
    .action = convertYamlToHelm,
};

}  // namespace pellam
