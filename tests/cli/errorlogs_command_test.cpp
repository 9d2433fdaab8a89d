// `discover get error-logs` up to the point of contacting hosts: inputs,
// host lists, dry-run plan, skips, report and summary.
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>

#include "cli/discover_fixture.hpp"
#include "cli/raw_peer.hpp"

namespace {

using discover_test::Discover;

// Runs `discover get error-logs` through its inputs, plan, host results and CSV report without a
// host that answers. Hosts come either from a CSV inventory or from a project seeded in the
// simulated appliance; credentials come from a file, flags, the environment or a terminal prompt.
// A dry run prints the plan built from these, while a real run here meets only skipped hosts, a
// closed port or a listener that stays silent. Messages about progress are expected on standard
// error, and the plan and summary on standard output.
const std::string kRule66(66, '=');
const std::string kRule62(62, '=');

class ErrorLogs : public Discover {
 protected:
  // Returns the full path, so a file can be created right inside an argument list.
  std::string write(const std::string& name, const std::string& text) {
    std::string p = kv.home() + "/" + name;
    harness::WriteText(p, text);
    return p;
  }
  // Takes the arguments by value because the three command words are inserted in front; the
  // caller's list stays as it was.
  harness::RunResult run(std::vector<std::string> args, const std::map<std::string, std::string>& env = {}) {
    args.insert(args.begin(), {"discover", "get", "error-logs"});
    return kv.Run(args, env);
  }
  // Picks the vault and node lookups out of the request trail, so a test can show that a bad input
  // was caught before the appliance was asked for hosts.
  std::vector<std::string> vaultAndNodeRequests() {
    std::vector<std::string> out;
    for (auto& t : trail()) {
      if (t.find("/vault") != std::string::npos || t.find("/nodes") != std::string::npos) out.push_back(t);
    }
    return out;
  }
};

}  // namespace

TEST_F(ErrorLogs, HelpShowsTheDescriptionAndDefaults) {
  auto r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("collect discovery-log errors from a project's hosts into a CSV"), std::string::npos);
  EXPECT_NE(r.out.find("ERROR/FAILED/FATAL/EXCEPTION lines to a CSV.\n\n   Simplest form:  kvctl discover get "
                       "error-logs --project <name>   (prompts for the passwords)\n   Inventory source:"),
            std::string::npos)
      << r.out;
  // Checks flag aliases, defaults and environment names one by one, so the layout of the help
  // between them is free to change.
  for (const char* text : {"--project value, --projectName value, -p value", "(default: 5)", "(default: 600)",
                           "(default: \"C:\\\\Users\\\\Administrator\")", "$LINUX_SSH_KEY", "$KRB5CCNAME",
                           "(default: \"/opt/.kv-tools/logs\")", "--dry-run"}) {
    EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
  }
}

TEST_F(ErrorLogs, BadInputsEndWithOneMessageAndStatusZero) {
  std::string inv = write("inv.csv", "os,host,vaultname\nlinux,127.0.0.1,v\n");
  std::string missing = kv.home() + "/nope.csv";
  std::string notKey = write("notakey", "hello");
  // Makes a key with a passphrase, needed for the case that must be refused as protected. The test
  // depends on `ssh-keygen` being installed.
  ASSERT_EQ(std::system(("ssh-keygen -q -t ed25519 -N secret -f " + kv.home() + "/enc >/dev/null").c_str()), 0);
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{}, "Provide an inventory: --project <name> or --inventory <csv>.\n"
           "Usage: kvctl discover get error-logs --project <name>\n"},
      {{"-i", missing}, "[error] could not open inventory \"" + missing + "\": open " + missing +
                            ": no such file or directory\n"},
      {{"-i", write("bad.csv", "ostype,host\nlinux,h\n")},
       "[error] inventory \"" + kv.home() + "/bad.csv\" missing required column 'os'\n"},
      {{"-i", write("quote.csv", "os,host\nlinux,a\"b\n")},
       "[error] could not parse inventory \"" + kv.home() + "/quote.csv\": parse error on line 2, column 8: bare \" "
       "in non-quoted field\n"},
      {{"-i", write("hdr.csv", "os,host\n\n, \n")}, "No hosts found in the inventory.\n"},
      {{"-i", inv, "-c", write("creds", "v = pw\nno separator here\n")},
       "[error] vault-creds line 2: expected '<vault> = <secret>', got \"no separator here\"\n"},
      {{"-i", inv, "-c", write("creds2", "v = key:" + notKey + "\n")},
       "[error] vault-creds line 1 (vault \"v\"): invalid private key \"" + notKey + "\": ssh: no key found\n"},
      {{"-i", inv, "--sshkey", kv.home() + "/enc", "--password", "pw"},
       "[error] invalid private key \"" + kv.home() + "/enc\": ssh: this private key is passphrase protected\n"},
      {{"-i", inv},
       "[error] no credentials supplied. Pass --vault-creds <file> and/or --password / --sshkey for Linux hosts, and "
       "--win-password for Windows hosts.\n"},
  };
  // The quote case reports column 8 because `linux,a` fills the first seven. In `hdr.csv` an empty
  // line and a row of blanks are not hosts, so the file counts as empty. These errors go to
  // standard output with status 0.
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.status, 0) << c.out;
    EXPECT_EQ(r.out, c.out);
    // The `Processing` line opens the work on hosts, so its absence shows that the command stopped
    // before that.
    EXPECT_EQ(r.err.find("Processing"), std::string::npos) << r.err;
  }
  // The fallback key comes from the environment too.
  auto env = run({"-i", inv}, {{"LINUX_SSH_KEY", notKey}});
  EXPECT_EQ(env.out, "[error] invalid private key \"" + notKey + "\": ssh: no key found\n");
  EXPECT_TRUE(vaultAndNodeRequests().empty());
}

TEST_F(ErrorLogs, DryRunPrintsThePlanWithoutSecrets) {
  // Covers short and missing values: `l` and `win` are accepted as operating systems, a row
  // without a port gets 22, one without an alias is shown by its host, and one without a user
  // leaves nothing before the `@`. The last row has a system that is not supported but still
  // appears in the plan.
  std::string inv = write("inv.csv",
                          "os,host,vaultname,port,username,alias,vaultid\n"
                          "linux,10.0.0.1,Prod,2222,root,web,\n"
                          "l,10.0.0.2,,,,,ID-9\n"
                          "win,10.0.0.5,,,,dc,\n"
                          "solaris,10.0.0.9,,,,,\n");
  // The vault is `prod` here and `Prod` in the inventory, so names match regardless of case. The
  // `pass:` prefix marks the secret as a password.
  std::string creds = write("creds", "prod: pass: hunter2\n");
  // The blank entry between the two commas in `--logs` is dropped, which leaves two files.
  auto r = run({"-i", inv, "-c", creds, "--logs", "/a.log, ,/b.log", "--tail", "7", "--skip-windows", "--dry-run"});
  EXPECT_EQ(r.status, 0);
  // The expected command prints a marker line for each file: KVFILE before its last 7 lines, or
  // KVMISSING if it cannot be read. Without the markers, the output of several files in one
  // session could not be told apart.
  std::string cmd =
      "      if [ -r \"/a.log\" ]\n      then echo \"===KVFILE:/a.log===\"\n      tail -n 7 \"/a.log\"\n"
      "      else echo \"===KVMISSING:/a.log===\"\n      fi\n"
      "      if [ -r \"/b.log\" ]\n      then echo \"===KVFILE:/b.log===\"\n      tail -n 7 \"/b.log\"\n"
      "      else echo \"===KVMISSING:/b.log===\"\n      fi\n";
  EXPECT_EQ(r.out,
            "DRY RUN - no connections are made and nothing is transferred.\n"
            "Each Linux host is contacted once with a single READ-ONLY command:\n"
            "  - no files are written or modified on the target\n"
            "  - only `find`/`tail` (last N lines) of the discovery logs\n"
            "\n" +
                kRule66 + "\nweb   (10.0.0.1)   [linux]\n" + kRule66 +
                "\n"
                "  transport : SSH  root@10.0.0.1:2222\n"
                "  credential: vault \"Prod\" -> password\n"
                "  remote command (read-only):\n" +
                cmd + "\n" + kRule66 + "\n10.0.0.2   (10.0.0.2)   [linux]\n" + kRule66 +
                "\n"
                "  transport : SSH  @10.0.0.2:22\n"
                "  credential: (none - will be SKIPPED)\n"
                "  remote command (read-only):\n" +
                cmd + "\n" + kRule66 + "\ndc   (10.0.0.5)   [windows]\n" + kRule66 +
                "\n"
                "  SKIPPED   : Windows collection skipped (--skip-windows)\n"
                "\n" +
                kRule66 + "\n10.0.0.9   (10.0.0.9)   [solaris]\n" + kRule66 +
                "\n"
                "  SKIPPED   : unsupported OS \"solaris\"\n"
                "\n");
  EXPECT_EQ(r.out.find("hunter2"), std::string::npos);

  // The automatic search, a username override and a fallback key with a password.
  ASSERT_EQ(std::system(("ssh-keygen -q -t ed25519 -N '' -f " + kv.home() + "/id >/dev/null").c_str()), 0);
  // The second host had no credential above; with a fallback key and password it now gets both.
  // Its vault has only an id, so the plan shows `ID-9` as the name.
  auto a = run({"-i", inv, "--auto-logs", "--log-dir", "/srv/x$y", "-u", "ops", "--sshkey", kv.home() + "/id",
                "--dry-run"},
               {{"LINUX_SSH_PASSWORD", "s3cret"}});
  // `$y` is escaped so the remote shell does not expand it. Descriptor 4 keeps the real output
  // while 3 becomes the pipe, so log lines bypass the pipe and only tail's status travels through
  // it; `3>&1` must come before `>&4`, or the status would go to the real output too. The last
  // status read becomes the exit code, or 0 if no file was found. A newline in a file name becomes
  // `?`, which keeps its marker on one line.
  EXPECT_NE(a.out.find("  transport : SSH  ops@10.0.0.2:22\n"
                       "  credential: vault \"ID-9\" -> key:" + kv.home() + "/id+password\n"
                       "  remote command (read-only):\n"
                       "      { find \"/srv/x\\$y\" -maxdepth 3 -type f \\( -name '*.log' -o -name '*.error' \\) "
                       "-exec sh -c 'for f do printf \"%s\\n\" \"===KVFILE:$(printf %s \"$f\" | tr \"\\n\" \"?\")===\"\n"
                       "      tail -n 100 \"$f\"\n"
                       "      s=$?\n"
                       "      done\n"
                       "      echo $s >&3' sh {} + 2>/dev/null 3>&1 >&4 | tail -n 1 | { read s\n"
                       "      exit ${s:-0}\n"
                       "      }\n"
                       "      } 4>&1\n"),
            std::string::npos)
      << a.out;
  EXPECT_EQ(a.out.find("s3cret"), std::string::npos);
  // The plan may name the key file by its path but must not show its contents.
  EXPECT_EQ(a.out.find("PRIVATE KEY"), std::string::npos);
}

// Aliases, hosts and users are the appliance's: the plan shows their
// escape sequences as text.
TEST_F(ErrorLogs, DryRunShowsTheAppliancesNamesOnlyAsText) {
  sim::InventoryNode n;
  n.project = "p1";
  n.osType = "Linux";
  n.username = "ro\x1b[2Jot";
  n.vaultId = createVault("ssh-prod", "sshkey");
  n.alias = "web\x1b]0;owned\x07";
  // The literal is split because a hex escape takes as many hex digits as follow: joined up, the
  // `2` would be read as part of `\x9b`.
  n.host = "10.0.0.1\xc2\x9b" "2J";
  n.status = "Discovery Failed";
  seedNode(n);
  // Only the alias and system change; the host with its control character is kept, so the Windows
  // entry is tested with it as well.
  n.alias = "win\x1b[5m";
  n.osType = "Windows";
  seedNode(n);
  auto r = run({"-p", "p1", "--password", "pw", "--dry-run"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Looks for the raw bytes first, since the readable forms below could be present next to an
  // unescaped copy.
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\xc2\x9b"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("web^[]0;owned^G   (10.0.0.1M-^[2J)   [linux]\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  transport : SSH  ro^[[2Jot@10.0.0.1M-^[2J:22\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("win^[[5m   (10.0.0.1M-^[2J)   [windows]\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  transport : WinRM/Kerberos  "), std::string::npos) << r.out;
}

TEST_F(ErrorLogs, ProjectModeScansFailedHostsAndNamesVaults) {
  std::string vaultId = createVault("ssh-prod", "sshkey");
  // One node object is changed and seeded three times, so a field that is not set again carries
  // over. The failed connection check therefore applies to all three hosts, and port 2022 to the
  // last two.
  sim::InventoryNode n;
  n.project = "p1";
  n.osType = "Linux";
  n.username = "root";
  n.vaultId = vaultId;
  n.alias = "ok-host";
  n.host = "10.0.0.1";
  n.connectionCheckStatus = "failed";  // not looked at
  seedNode(n);
  n.alias = "bad-disc";
  n.host = "10.0.0.2";
  n.status = "Discovery Failed";
  n.port = 2022;
  seedNode(n);
  n.alias = "bad-prereq";
  n.host = "10.0.0.3";
  // Discovery is completed here, so only the failed prerequisite check selects this host. Its
  // vault id is unknown to the appliance, and the plan then shows the id itself.
  n.status = "completed";
  n.prerequisitesCheckStatus = "ERROR";
  n.vaultId = "gone";
  seedNode(n);
  seedProject("empty");

  auto r = run({"-p", "p1", "--password", "pw", "--dry-run"});
  EXPECT_EQ(r.status, 0);
  // One of the three hosts is left out: `ok-host` has only a failed connection check, which does
  // not count as a failed discovery.
  EXPECT_EQ(r.err,
            "Scanning failed-discovery hosts only: skipped 1 host(s) with no discovery or prerequisite failure (use "
            "--all-hosts to scan all).\n");
  EXPECT_NE(r.out.find("bad-disc   (10.0.0.2)   [linux]\n" + kRule66 +
                       "\n  transport : SSH  root@10.0.0.2:2022\n  credential: vault \"ssh-prod\" -> password\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  credential: vault \"gone\" -> password\n"), std::string::npos);
  EXPECT_EQ(r.out.find("ok-host"), std::string::npos);

  auto all = run({"-p", "p1", "--all-hosts", "--password", "pw", "--dry-run"});
  EXPECT_EQ(all.err, "");
  EXPECT_NE(all.out.find("ok-host   (10.0.0.1)   [linux]"), std::string::npos);

  // Only healthy hosts, an empty project, an unknown one.
  seedNode("healthy", "h1");
  // Runs without `--dry-run`, yet no host is contacted because the filter leaves none. The count
  // in the message is of the hosts before filtering.
  auto none = run({"-p", "healthy", "--password", "pw"});
  EXPECT_EQ(none.out,
            "No hosts with a failed discovery or prerequisite check in project 'healthy' (1 host(s)). Use "
            "--all-hosts to scan all.\n");
  // A project that exists without nodes and a project that does not exist give different messages.
  EXPECT_EQ(run({"-p", "empty", "--password", "pw"}).out, "No hosts found in the inventory.\n");
  EXPECT_EQ(run({"-p", "nosuch", "--password", "pw"}).out, "No hosts found in project 'nosuch'.\n");

  // Project mode needs a session.
  harness::Kvctl fresh;
  auto out = fresh.Run({"discover", "get", "error-logs", "-p", "p1"});
  EXPECT_EQ(out.status, 1);
  EXPECT_NE(out.err.find("Not Logged in"), std::string::npos) << out.err;
}

TEST_F(ErrorLogs, SkippedHostsStillReachTheReport) {
  // Nothing listens on this port, so the connection is refused at once and the host becomes
  // `unreachable` without waiting for a timeout.
  int port = rawpeer::ClosedPort();
  std::string inv = write("inv.csv",
                          "os,host,vaultname,port,username,alias\n"
                          "linux,10.0.0.1,nocreds,,root,first\n"
                          "aix,10.0.0.9,,,,\n"
                          "linux,127.0.0.1,known,"+ std::to_string(port) + ",root,spaced\n"
                          "windows,10.0.0.5,,,,win1\n");
  std::string creds = write("creds", "known = pw\n");
  // 50 workers are asked for but only four hosts exist, so the header says 4 at a time. It counts
  // 2 Linux and 1 Windows host; the aix host is only in the total. The 10m0s is the default of 600
  // seconds.
  auto r = run({"-i", inv, "-c", creds, "--skip-windows", "-w", "50", "-o", "report.csv"});
  EXPECT_EQ(r.status, 0);
  // `rfind` with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(r.err.rfind("Processing 4 host(s) (2 Linux, 1 Windows), 4 at a time, 10m0s timeout each...\n\n", 0), 0u)
      << r.err;
  // The status is padded on the left to 11 characters, the length of `unreachable`: four blanks go
  // before `skipped`.
  EXPECT_NE(r.err.find("[    skipped] first                          errors=0   logs=0 (0.0s) - no credential for "
                       "vault \"nocreds\" (add it to --vault-creds or pass --password/--sshkey)\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("[unreachable] spaced "), std::string::npos) << r.err;
  std::string csv = harness::ReadText(kv.home() + "/report.csv");
  std::string connFailed = "SSH connection failed: ssh: connect to 127.0.0.1:" + std::to_string(port);
  // Rows follow the inventory order even though the hosts run at the same time. A quote inside a
  // field is doubled, and the count stays empty for a host without log lines. The comparison stops
  // after the port because the system's own error text follows.
  EXPECT_EQ(csv.rfind("Hostname,IP,OS,Log file,Timestamp,Error line,Count\n"
                      "first,10.0.0.1,linux,(skipped),,\"no credential for vault \"\"nocreds\"\" (add it to "
                      "--vault-creds or pass --password/--sshkey)\",\n"
                      "10.0.0.9,10.0.0.9,aix,(skipped),,\"unsupported OS \"\"aix\"\"\",\n"
                      "spaced,127.0.0.1,linux,(unreachable),," + connFailed,
                      0),
            0u)
      << csv;
  EXPECT_NE(csv.find("\nwin1,10.0.0.5,windows,(skipped),,Windows collection skipped (--skip-windows),\n"),
            std::string::npos);
  // Three hosts are skipped for different reasons: no credential, unsupported system and
  // `--skip-windows`. Each of the four hosts still has one CSV row, so no host drops out of the
  // report.
  EXPECT_NE(r.out.find("  Hosts processed      : 4\n"
                       "  Reachable            : 0\n"
                       "  Problem/skipped      : 4\n"
                       "  Status breakdown     :\n"
                       "      skipped     : 3\n"
                       "      unreachable : 1\n"
                       "  Total error lines    : 0\n"
                       "  CSV rows written     : 4\n"
                       "  Output CSV           : report.csv\n"),
            std::string::npos)
      << r.out;

  // --workers 0 runs one at a time; --timeout 0 times out every attempted host. The
  // host accepts the connection but never speaks, so its result cannot win the race.
  auto silent = std::make_unique<rawpeer::SilentListener>();
  int silentPort = silent->port();
  std::string slowInv = harness::ReadText(inv);
  // Replaces the closed port with the listener's. The search includes a comma on either side so
  // that only the whole field matches, and the length is the digits plus those two commas.
  slowInv.replace(slowInv.find("," + std::to_string(port) + ","), std::to_string(port).size() + 2,
                  "," + std::to_string(silentPort) + ",");
  auto zero = run({"-i", write("slow.csv", slowInv), "-c", creds, "--skip-windows", "-w", "0", "-t", "0", "-o", "z.csv"});
  // The listener has to stay open until the run has ended; closing it earlier would turn the
  // timeout into a connection error.
  silent.reset();
  EXPECT_EQ(zero.err.rfind("Processing 4 host(s) (2 Linux, 1 Windows), 1 at a time, 0s timeout each...\n\n", 0), 0u)
      << zero.err;
  EXPECT_NE(zero.err.find("[    timeout] spaced                         errors=0   logs=0 (0.0s) - operation "
                          "exceeded 0s\n"),
            std::string::npos)
      << zero.err;
  EXPECT_NE(harness::ReadText(kv.home() + "/z.csv").find("(skipped)"), std::string::npos);

  // The default report name carries the start time; an unwritable path is reported.
  auto dflt = run({"-i", inv, "-c", creds, "--skip-windows"});
  auto pos = dflt.out.find("  Output CSV           : kv_error_report_");
  ASSERT_NE(pos, std::string::npos) << dflt.out;
  // The label up to the name is 25 characters. The name is 35: 16 for `kv_error_report_`, 8
  // digits, an underscore, 6 digits and 4 for `.csv`.
  std::string name = dflt.out.substr(pos + 25, 35);
  EXPECT_TRUE(std::regex_match(name, std::regex("kv_error_report_\\d{8}_\\d{6}\\.csv"))) << name;
  // A report name without a directory is created in the command's home here, as with `report.csv`
  // above.
  EXPECT_FALSE(harness::ReadText(kv.home() + "/" + name).empty());
  auto bad = run({"-i", inv, "-c", creds, "--skip-windows", "-o", kv.home() + "/no/such/dir/r.csv"});
  EXPECT_EQ(bad.out, "[error] failed to write CSV: open " + kv.home() +
                         "/no/such/dir/r.csv: no such file or directory\n");
  EXPECT_EQ(bad.status, 1) << "a report that could not be written is no success";
}

TEST_F(ErrorLogs, ListLogsShowsEachHostsOutcome) {
  std::string inv = write("inv.csv", "os,host,vaultname\nlinux,10.0.0.1,x\nlinux,10.0.0.2,\n");
  // The credentials file names only vault `y`, so both hosts are skipped before a connection is
  // tried. The second row has no vault, and the message then shows an empty name.
  auto r = run({"-i", inv, "-c", write("creds", "y = pw\n"), "--list-logs", "--log-dir", "/var/kv"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "\nCandidate log files per host (Linux: /var/kv + /opt/.kv-tools; Windows: newest .kv-dis-* folder):\n"
            "\n" + kRule66 + "\n10.0.0.1   (10.0.0.1)   [linux]  -> skipped\n" + kRule66 +
                "\n  no credential for vault \"x\" (add it to --vault-creds or pass --password/--sshkey)\n"
                "\n" + kRule66 + "\n10.0.0.2   (10.0.0.2)   [linux]  -> skipped\n" + kRule66 +
                "\n  no credential for vault \"\" (add it to --vault-creds or pass --password/--sshkey)\n\n");
}

TEST_F(ErrorLogs, PromptsOnlyOnATerminalWithoutEcho) {
  int port = rawpeer::ClosedPort();
  std::string inv = write("inv.csv", "os,host,port,username\nlinux,127.0.0.1," + std::to_string(port) + ",root\n");
  // The typed answer has blanks around it, and the search below is for the bare word, so an echo
  // would be found with or without them.
  auto r = kv.RunOnTerminal({"discover", "get", "error-logs", "-i", inv, "-o", "r.csv"},
                            "Linux SSH password (all Linux hosts): ", "  typed-secret \n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("typed-secret"), std::string::npos) << "the password was echoed";
  // The terminal turns a newline into `\r\n`. An echoed password would stand between the prompt
  // and that line end, so matching them side by side also shows that nothing was printed there.
  EXPECT_NE(r.out.find("Linux SSH password (all Linux hosts): \r\nProcessing 1 host(s) (1 Linux, 0 Windows)"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("[unreachable] 127.0.0.1"), std::string::npos) << r.out;

  // A blank answer leaves no credential.
  auto blank = kv.RunOnTerminal({"discover", "get", "error-logs", "-i", inv}, "Linux SSH password", "\n");
  EXPECT_NE(blank.out.find("[error] no credentials supplied."), std::string::npos) << blank.out;
}
