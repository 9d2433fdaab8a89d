// Pure pieces of the appliance lifecycle commands and the process runner.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "commands/appliance/database.hpp"
#include "commands/appliance/edits.hpp"
#include "commands/appliance/image_load.hpp"
#include "commands/appliance/installation.hpp"
#include "commands/appliance/patch.hpp"
#include "appliance_api/host_paths.hpp"
#include "base/process.hpp"

namespace {

namespace fs = std::filesystem;

// Anchored, the marker must open the line, so "DB_USER = b" and "X_DB_USER=c" stay. Unanchored,
// the text before the first marker is kept and the rest of the line goes, a trailing comment or
// second marker included. Line endings survive, with \r\n and a missing last newline left as they
// were, and empty content gains no line.
TEST(ApplianceEdits, ReplaceFromTheMarkerToTheLineEnd) {
  struct Case {
    std::string content, marker, replacement;
    bool anchored;
    std::string expected;
  } cases[] = {
      {"DB_USER=a\nDB_USER = b\nX_DB_USER=c\nDB_USER=d\r\n", "DB_USER=", "DB_USER=revarodi", true,
       "DB_USER=revarodi\nDB_USER = b\nX_DB_USER=c\nDB_USER=revarodi\r\n"},
      {"  MONGO_INITDB_ROOT_PASSWORD: old # MONGO_INITDB_ROOT_PASSWORD\nother\n", "MONGO_INITDB_ROOT_PASSWORD",
       "MONGO_INITDB_ROOT_PASSWORD: p@ss", false, "  MONGO_INITDB_ROOT_PASSWORD: p@ss\nother\n"},
      {"- /opt/korvel/shared/a:/opt/korvel/shared/a\n- /opt/korvel/mongodb-vol:/data/db", "/opt/korvel/shared",
       "/srv/app/shared:/opt/korvel/shared", false,
       "- /srv/app/shared:/opt/korvel/shared\n- /opt/korvel/mongodb-vol:/data/db"},
      {"", "DB_USER=", "DB_USER=x", true, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(appliance::editLines(c.content, c.marker, c.replacement, c.anchored), c.expected) << c.content;
  }
}

// The returned text is the error, empty on success. Blanks around key and value go, a line without
// "=" is skipped, and the split is at the first "=", so "B=x=y" gives "x=y". An empty key is kept.
TEST(ApplianceEnvFile, KeysAreTrimmedAndTheLaterWins) {
  std::map<std::string, std::string> values;
  EXPECT_EQ(appliance::parseKorvelEnv("A=1\nDB_USER = x \nnoequals\nB=x=y\r\nA=2\n=empty\n", values), "");
  EXPECT_EQ(values, (std::map<std::string, std::string>{{"A", "2"}, {"DB_USER", "x"}, {"B", "x=y"}, {"", "empty"}}));

  std::map<std::string, std::string> partial;
  // One line of 70000 characters is enough to make parsing report an error.
  EXPECT_NE(appliance::parseKorvelEnv("A=1\nB=" + std::string(70000, 'x') + "\nC=3\n", partial), "");
}

// The search covers the ten lines after the one naming the service: with nine fillers the image on
// the tenth is found, with ten it is not. Commented-out lines are passed over, while a comment
// after the image yields nothing. Service borders do not stop it, so the last case takes the image
// of b.
TEST(ApplianceDatabase, ImageOfTheDatabaseService) {
  std::string nine;
  for (int i = 0; i < 9; ++i) nine += "  k: v\n";
  struct Case {
    std::string compose, image;
  } cases[] = {
      {"db-service:\n  image: reg/db:7 \n", "reg/db:7"},
      {"db-service:\n  # image: reg/old:1\n  image: reg/db:7\n", "reg/db:7"},
      {"db-service:\n  image: reg/db:7 # pinned\n", ""},
      {"db-service:\n" + nine + "  image: reg/db:10th\n", "reg/db:10th"},
      {"db-service:\n" + nine + "  k: v\n  image: reg/db:11th\n", ""},
      {"webapp:\n  image: reg/web:1\n", ""},
      {"a:\n  depends_on: db-service:\n    x: y\nb:\n  image: reg/b:1\n", "reg/b:1"},
  };
  for (const auto& c : cases) EXPECT_EQ(appliance::findDbImage(c.compose), c.image) << c.compose;
}

TEST(ApplianceDatabase, CredentialsScriptQuotesItsValues) {
  EXPECT_EQ(appliance::credentialsScript("revarodi", "abcde#fgh"),
            "var korveluser = { \"user\": \"revarodi\", \"pwd\": \"abcde#fgh\", \"roles\": [\"readWrite\", "
            "\"dbAdmin\" ] };\nuse kv-db;\ndb.createUser(korveluser);");
  // The password a"b\c must come out with both the quote and the backslash escaped, or it would
  // end the string early or change its value.
  EXPECT_NE(appliance::credentialsScript("u", "a\"b\\c").find("\"pwd\": \"a\\\"b\\\\c\""), std::string::npos);
}

// A link planted at the path would send a plain write into the victim file; the write must replace
// the link instead.
TEST(ApplianceDatabase, FreshFileNeverFollowsWhatStoodThere) {
  char tmpl[] = "/tmp/kv-fresh-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl, victim = dir + "/victim", path = dir + "/dbcreds.js";
  std::ofstream(victim) << "keep";
  ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
  EXPECT_EQ(appliance::writeFreshFile(path, "secret", 0600), "");
  std::ifstream in(victim);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "keep");
  struct stat st {};
  // lstat looks at the path itself, where stat would follow a surviving link and report the victim
  // as a regular file.
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  fs::remove_all(dir);
}

// Only bundle lines with the account number that differ from the installed file count: 111/b:1 is
// unchanged and other/c:2 belongs elsewhere. The line "111/bare" has the number but no image key,
// so it adds an empty string.
TEST(AppliancePatchTags, ChangedImagesCarryTheAccountNumber) {
  std::string installed = "  a:\n    image: 111/a:1\n    image: 111/b:1\n";
  std::string bundle = "  a:\n    image: 111/a:2\n    image: 111/b:1\n    image: other/c:2\n    111/bare\n";
  EXPECT_EQ(appliance::changedImages(bundle, installed, "111"), (std::vector<std::string>{"111/a:2", ""}));
  EXPECT_TRUE(appliance::changedImages(installed, installed, "111").empty());
}

// The name is matched literally, so its "." and "+" are not pattern signs and regXx finds nothing,
// which returns false. The tag must follow the name directly, which leaves web+app-old alone;
// commented lines and other keys stay too, and \r is kept.
TEST(AppliancePatchTags, OnlyImageLinesOfThatNameChange) {
  std::string content =
      "    image: reg.x/web+app:1\r\n  image:reg.x/web+app:2\n    image: reg.x/web+app-old:1\n"
      "    # image: reg.x/web+app:1\n    label: reg.x/web+app:1\n";
  EXPECT_TRUE(appliance::applyImageTag(content, "reg.x/web+app", "3.0"));
  EXPECT_EQ(content,
            "    image: reg.x/web+app:3.0\r\n  image:reg.x/web+app:3.0\n    image: reg.x/web+app-old:1\n"
            "    # image: reg.x/web+app:1\n    label: reg.x/web+app:1\n");
  EXPECT_FALSE(appliance::applyImageTag(content, "regXx/web+app", "4"));
}

TEST(ApplianceInstallation, TargetDirectoryEndsInASlash) {
  EXPECT_EQ(appliance::targetDirectory("/srv/app"), "/srv/app/");
  EXPECT_EQ(appliance::targetDirectory("/srv/app/"), "/srv/app/");
  // A relative target is taken from the working directory.
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(appliance::targetDirectory("inst-rel"), cwd + "/inst-rel/");
  // The path is normalised as text, so the folder a does not have to exist.
  EXPECT_EQ(appliance::targetDirectory("./a/../inst/"), cwd + "/inst/");
  // The variable is cleared first, as the environment may already hold it, and again at the end so
  // that later tests do not inherit it.
  unsetenv("KV_HOST_ROOT");
  EXPECT_EQ(appliance::targetDirectory(""), "/opt/appliance/");
  // The root's trailing slash must not double up with the leading slash of the path joined to it.
  setenv("KV_HOST_ROOT", "/tmp/h/", 1);
  EXPECT_EQ(appliance::targetDirectory(""), "/tmp/h/opt/appliance/");
  EXPECT_EQ(appliance_api::HostPath("/root/.appliance/system.config"), "/tmp/h/root/.appliance/system.config");
  unsetenv("KV_HOST_ROOT");
}

TEST(ApplianceProgress, FramesInOrderThenACarriageReturn) {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> written;
  // The callback runs on the indicator's own thread, so the list is locked while it runs. After
  // Stop the test reads it unlocked, which relies on no write coming later.
  appliance::ProgressIndicator indicator(
      [&](const std::string& s) {
        std::lock_guard<std::mutex> lock(m);
        written.push_back(s);
        cv.notify_all();
      },
      std::chrono::milliseconds(1));
  indicator.Start();
  {
    std::unique_lock<std::mutex> lock(m);
    // Twelve writes go past the ten frames, so the wrap is covered: entries 10 and 11 show the
    // first two frames again.
    cv.wait(lock, [&] { return written.size() >= 12; });
  }
  indicator.Stop();
  const char* frames[] = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"};
  // At least twelve frames and the closing carriage return, which the loop below leaves out.
  ASSERT_GE(written.size(), 13u);
  for (size_t i = 0; i + 1 < written.size(); ++i) {
    EXPECT_EQ(written[i], std::string("\r    ") + frames[i % 10] + "  Still loading, please wait...") << i;
  }
  EXPECT_EQ(written.back(), "\r");
  size_t after = written.size();
  // A repeated stop must not write a second carriage return.
  indicator.Stop();
  EXPECT_EQ(written.size(), after);
}

TEST(Process, ArgumentsEnvironmentInputAndOutcome) {
  // After the script, sh takes "a b" as $0 and the next argument as $1. Both must print unchanged,
  // which shows that no shell expanded them on the way; then come the variable from Env and the
  // input echoed by cat.
  base::ProcessResult r = base::RunProcess(
      base::ProcessSpec({"sh", "-c", "printf '%s|' \"$0\" \"$1\"; printf \"$KV_T\"; cat; echo oops >&2; exit 3",
                         "a b", "$KV_T;`x`"})
          .Env("KV_T", "from-env")
          .Input("typed")
          .Out(base::Stream::Capture)
          .Err(base::Stream::Capture));
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.out, "a b|$KV_T;`x`|from-envtyped");
  EXPECT_EQ(r.err, "oops\n");
  EXPECT_EQ(r.exitStatus, 3);
  EXPECT_EQ(r.error, "exit status 3");

  base::ProcessResult pwd = base::RunProcess(base::ProcessSpec({"pwd"}).Dir("/").Out(base::Stream::Capture));
  EXPECT_TRUE(pwd.ok());
  EXPECT_EQ(pwd.out, "/\n");

  // A program that cannot be found is told apart from one that ran and failed by the started flag
  // and its own error text.
  base::ProcessResult missing = base::RunProcess(base::ProcessSpec({"kv-no-such-program"}));
  EXPECT_FALSE(missing.started);
  EXPECT_EQ(missing.error, "start kv-no-such-program: no such file or directory");

  // A large input and a large output at once do not stall each other.
  std::string big(1 << 20, 'x');
  // One MiB is more than a pipe holds by default, so a runner that wrote all input before reading
  // would block while cat waits for its output to be drained.
  base::ProcessResult echo = base::RunProcess(base::ProcessSpec({"cat"}).Input(big).Out(base::Stream::Capture));
  EXPECT_TRUE(echo.ok());
  EXPECT_EQ(echo.out.size(), big.size());
}

}  // namespace
