// Holds the stand-in Windows host against a public WinRM client (pywinrm),
// over Basic/HTTPS with the certificate verified, so the host speaks
// WS-Management as Windows does and not merely as kvctl assumes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "cli/winrm_fixture.hpp"

namespace {

using namespace wintest;

constexpr const char* kPython = "/usr/bin/python3";

const char* kScript = R"PY(
import sys, winrm
from winrm.exceptions import InvalidCredentialsError, WinRMError
url, user, password, ca = sys.argv[1:5]
s = winrm.Session(url, auth=(user, password), transport='basic', ca_trust_path=ca)
r = s.run_cmd('echo %USERPROFILE%')
print('cmd', r.status_code, repr(r.std_out), repr(r.std_err))
r = s.run_cmd('nosuchprogram', ['--x'])
print('unknown', r.status_code, repr(r.std_err.split(b'\r\n')[0]))
r = s.run_ps("if (Test-Path -LiteralPath 'C:\\Users\\op\\korvel') { 'YES' } else { 'NO' }")
print('ps', r.status_code, repr(r.std_out))
r = s.run_ps("$b=[byte[]]::new(300000); $fs=[IO.File]::OpenRead('C:\\Users\\op\\korvel\\big.bin'); "
             "[void]$fs.Seek(0,'Begin'); $r=$fs.Read($b,0,300000); $fs.Close(); [Convert]::ToBase64String($b,0,$r)")
print('slice', r.status_code, len(r.std_out), r.std_out[:8])
try:
    s.run_ps('Get-Process')
    print('fault none')
except WinRMError as e:
    print('fault', 'does not understand this script' in str(e))
try:
    winrm.Session(url, auth=(user, 'wrong'), transport='basic', ca_trust_path=ca).run_cmd('echo hi')
    print('badpw accepted')
except InvalidCredentialsError:
    print('badpw refused')
)PY";

// status stays -1 when there is no exit code to report, as when the pipe fails or a signal ends
// the child.
struct PyRun {
  int status = -1;
  std::string out;
};

// args[0] must be a full path, because execv does not search PATH. A failed exec shows up as
// status 127.
PyRun runPython(const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // While the parent still holds a write end, read would not see end of file and the loop below
  // would hang.
  close(out[1]);
  PyRun r;
  char buf[4096];
  // The pipe is drained before waitpid, since a child blocked on a full pipe could not exit.
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) r.out.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

class PywinrmTest : public WinHostTest {};

TEST_F(PywinrmTest, PublicClientTalksToTheStandInHost) {
  if (access(kPython, X_OK) != 0 || runPython({kPython, "-c", "import winrm"}).status != 0) {
    GTEST_SKIP() << "python3-winrm is not installed (scripts/install-deps installs it); stand-in not checked";
  }
  StartHost();
  std::filesystem::create_directories(Local("C:\\Users\\op\\korvel"));
  harness::WriteText(Local("C:\\Users\\op\\korvel\\big.bin"), std::string(300000, 'x'));
  std::string script = dir.path + "/check.py";
  harness::WriteText(script, kScript);
  // The certificate the host serves is the one pywinrm must trust.
  PyRun checked = runPython({kPython, script, host->Url(), "op", password, host->options().certFile});
  ASSERT_EQ(checked.status, 0) << checked.out;
  // The slice is 300000 / 3 * 4 = 400000 base64 characters plus CR LF, hence 400002; three x bytes
  // encode as eHh4.
  EXPECT_EQ(checked.out,
            "cmd 0 b'C:\\\\Users\\\\op\\r\\n' b''\n"
            "unknown 1 b\"'nosuchprogram' is not recognized as an internal or external command,\"\n"
            "ps 0 b'YES\\r\\n'\n"
            "slice 0 400002 b'eHh4eHh4'\n"
            "fault True\n"
            "badpw refused\n");
}

}  // namespace
