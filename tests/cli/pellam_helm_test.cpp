// `pellam downloadHelmChart` and `pellam convertYamlToHelm` (with a
// stand-in converter script).
#include <sys/stat.h>

#include <filesystem>

#include "cli/deploy_fixture.hpp"

namespace {

using deploytest::DeployTest;

// Checks saving a chart from the service to disk and turning YAML into a chart with an external
// program. The download resolves names to ids, posts without a body and writes whatever comes back
// to helmchart.tar.gz in the test's home directory. The conversion is tested with a small shell
// script that the fixture writes, placed either on PATH or in the working directory, so the tests
// control its output, exit status and permissions.
class PellamHelm : public DeployTest {
 protected:
  // A converter that reports its arguments, writes a chart file into the
  // output directory and exits with `status`.
  std::string converter(const std::string& dir, int status) {
    std::filesystem::create_directories(dir);
    std::string path = dir + "/kvctlHelmConverter";
    // The script writes to both streams and counts its arguments, so the tests can see how output
    // is merged and whether a path with a space stays whole.
    harness::WriteText(path, "#!/bin/sh\n"
                             "echo \"converting $2 with $1\"\n"
                             "echo \"warning: $# arguments\" >&2\n"
                             "mkdir -p \"$3\" && echo 'name: chart' > \"$3/Chart.yaml\"\n"
                             "exit " + std::to_string(status) + "\n");
    chmod(path.c_str(), 0755);
    return dir;
  }
};

TEST_F(PellamHelm, DownloadSavesTheAnswerUnchangedFromTheLastMatches) {
  seedShop();
  // The explicit length keeps the zero byte, where a plain C string would end. The last hex escape
  // also takes the b that follows, so the count is 6 escaped bytes, 5 letters and 2 line-end
  // bytes: 13.
  std::string chart("\x1f\x8b\x08\x00\xff\x00binary\r\n", 13);
  seed([&](sim::DeployState& st) { st.applications[1].versions[1].chart = chart; });
  auto r = kv.Run({"pellam", "downloadHelmChart", "--blueprintName", "shop", "--blueprintVersion", "1.0"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  const std::string url = sim.BaseUrl() + "/api/pellam-service/downloadHelmChart/app-2/v-2b";
  EXPECT_EQ(r.err, "App Id   app-2\nBlueprint Version Id  v-2b\n" + url + "\n");
  EXPECT_EQ(kv.ReadHomeFile("helmchart.tar.gz"), chart);
  auto posts = requests("POST");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body, "");
  EXPECT_EQ(posts[0].Header("kvostype"), "linux");

  // Nothing matches: the request still goes, with empty segments, and the
  // answer replaces the file.
  auto none = kv.Run({"pellam", "downloadHelmChart", "--blueprintName", "nope"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(requests("POST").back().target, "/api/pellam-service/downloadHelmChart//");
  // The refusal is saved like a chart and the status is 0, so only the file's content tells them
  // apart.
  EXPECT_EQ(kv.ReadHomeFile("helmchart.tar.gz"), std::string(R"({"status":false,"msg":"Blueprint version not found"})"));
}

TEST_F(PellamHelm, DownloadThatCannotBeSavedFails) {
  seedShop();
  // A directory already holding the target name makes the save fail.
  std::filesystem::create_directories(kv.home() + "/helmchart.tar.gz");
  auto r = kv.Run({"pellam", "downloadHelmChart", "--blueprintName", "shop", "--blueprintVersion", "1.0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("helmchart.tar.gz: is a directory"), std::string::npos) << r.err;
}

TEST_F(PellamHelm, ConverterOnThePathRunsWithItsThreeArguments) {
  std::string bin = converter(kv.home() + "/bin", 0);
  // The system directories stay on PATH because the script itself calls mkdir.
  auto r = kv.Run({"pellam", "convertYamlToHelm", "--yamlPath", "k8s dir", "--outputName", "out"},
                  {{"PATH", bin + ":/usr/bin:/bin"}});
  EXPECT_EQ(r.status, 0) << r.err;
  // Both streams of the converter arrive on standard output. The blank line comes from its own
  // final newline plus one more.
  EXPECT_EQ(r.out, "converting k8s dir with -f\nwarning: 3 arguments\n\nConverting YAML files to Helm Chart completed\n");
  EXPECT_EQ(kv.ReadHomeFile("out/Chart.yaml"), std::string("name: chart\n"));
}

TEST_F(PellamHelm, ConverterInTheWorkingDirectoryIsTheFallback) {
  converter(kv.home(), 0);
  auto r = kv.Run({"pellam", "convertYamlToHelm", "--yamlPath", "y", "--outputName", "o"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("converting y with -f\n", 0), 0u);
}

TEST_F(PellamHelm, ConverterFailuresAndMissingInputsEndWithStatusOne) {
  // This has to run before a converter is written to the home directory below, or the program
  // would be found.
  auto missing = kv.Run({"pellam", "convertYamlToHelm", "--yamlPath", "y", "--outputName", "o"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find(" kvctlHelmConverter not found. Please ensure it's available in $PATH or in the current directory.\n"),
            std::string::npos)
      << missing.err;

  // An empty value counts as a set flag, so the command's own check answers; the omitted flag
  // below is caught earlier with a different message.
  auto empty = kv.Run({"pellam", "convertYamlToHelm", "--yamlPath", "", "--outputName", "o"});
  EXPECT_EQ(empty.status, 1);
  EXPECT_NE(empty.err.find(" yamlPath and outputName are required\n"), std::string::npos) << empty.err;

  auto unset = kv.Run({"pellam", "convertYamlToHelm", "--yamlPath", "y"});
  EXPECT_EQ(unset.status, 1);
  EXPECT_NE(unset.err.find("Required flag \"outputName\" not set"), std::string::npos) << unset.err;

  converter(kv.home(), 2);
  // The converter's exit status 2 appears in the message only; the command ends with 1 and moves
  // the collected output to standard error.
  auto failed = kv.Run({"pellam", "convertYamlToHelm", "--yamlPath", "y", "--outputName", "o"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_NE(failed.err.find(" Error running kvctlHelmConverter: exit status 2\nOutput:\nconverting y with -f\nwarning: 3 arguments\n"),
            std::string::npos)
      << failed.err;

  // Without the execute bit the file is still found but cannot be started, which gives a different
  // error from a missing one.
  chmod((kv.home() + "/kvctlHelmConverter").c_str(), 0644);
  auto notExecutable = kv.Run({"pellam", "convertYamlToHelm", "--yamlPath", "y", "--outputName", "o"});
  EXPECT_EQ(notExecutable.status, 1);
  EXPECT_NE(notExecutable.err.find("Error running kvctlHelmConverter: start ./kvctlHelmConverter: permission denied"),
            std::string::npos)
      << notExecutable.err;
}

}  // namespace
