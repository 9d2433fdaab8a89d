#!/usr/bin/env python3
"""Every figure of the benchmark suite, each next to the tool an operator
would otherwise use, measured in this run. Started by scripts/bench, which
builds first:  bench/run.py BUILD_DIR RESULTS_FILE COMMAND_LINE
Everything it starts listens on 127.0.0.1 only and is stopped on every way out."""
import json
import os
import platform
import re
import resource
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1])
RESULTS = os.path.abspath(sys.argv[2])
COMMAND = sys.argv[3]
KVCTL = os.path.join(BUILD, "kvctl")
TIME = "/usr/bin/time"
BENCH_USER = "kvbench"

work = tempfile.mkdtemp(prefix="kvctl-bench-")
home = os.path.join(work, "home")
os.makedirs(home)
started = []  # processes to stop on the way out
rows = []     # (figure, kvctl, peer, ratio, target, verdict)
notes = []
progress = []  # machine, load at the start, start time: set once the run begins


def stop_all():
    for p in reversed(started):
        if p.poll() is None:
            p.send_signal(signal.SIGTERM)
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
    started.clear()


def die_with_parent():
    """In a child before exec: SIGTERM when the bench process goes, however it goes."""
    import ctypes
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def env(**extra):
    e = dict(os.environ, HOME=home, LC_ALL="C")
    e.update(extra)
    return e


def wall(args, runs, **kw):
    """Median wall time in seconds of `runs` runs; output discarded."""
    return wall_cpu(args, runs, **kw)[0]


def wall_cpu(args, runs, **kw):
    """Median wall and CPU (user + system) seconds of `runs` runs. CPU time
    hardly moves with the load other processes put on the machine."""
    times, cpus = [], []
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        t = time.perf_counter()
        subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, **kw)
        times.append(time.perf_counter() - t)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpus.append(after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime)
    return statistics.median(times), statistics.median(cpus)


def wall_cpu_paired(args, peer_args, runs, kw=None, peer_kw=None):
    """wall_cpu of both commands run in turn, and the medians of the wall and
    CPU ratios pair by pair (robust to the machine's speed drifting)."""
    walls, cpus, peer_walls, peer_cpus = [], [], [], []
    for _ in range(runs):
        w, c = wall_cpu(args, 1, **(kw or {}))
        pw, pc = wall_cpu(peer_args, 1, **(peer_kw or {}))
        walls.append(w)
        cpus.append(c)
        peer_walls.append(pw)
        peer_cpus.append(pc)
    med = statistics.median
    return (med(walls), med(cpus), med(peer_walls), med(peer_cpus),
            med(a / max(b, 1e-6) for a, b in zip(walls, peer_walls)),
            med(a / max(b, 1e-4) for a, b in zip(cpus, peer_cpus)))


def timed(args, **kw):
    """(seconds, peak RSS in MiB, completed process) measured by /usr/bin/time."""
    out = os.path.join(work, "time.out")
    r = subprocess.run([TIME, "-f", "%e %M", "-o", out] + args, capture_output=True, text=True, **kw)
    secs, kib = open(out).read().split()[-2:]
    return float(secs), int(kib) / 1024, r


def median_timed(args, runs, **kw):
    res = [timed(args, **kw) for _ in range(runs)]
    for _, _, r in res:
        if r.returncode != 0:
            raise SystemExit(f"{args[0]} failed ({r.returncode}):\n{r.stdout[-1500:]}{r.stderr[-1500:]}")
    return statistics.median(x[0] for x in res), max(x[1] for x in res), res[-1][2]


def record(figure, kv, peer, ratio, target, ok):
    verdict = "met" if ok else "MISSED"
    rows.append((figure, kv, peer, ratio, target, verdict))
    print(f"{figure:<46} kvctl {kv:<22} peer {peer:<26} ratio {ratio:<8} target {target:<22} {verdict}", flush=True)
    if progress:  # an interrupted run still leaves the figures it measured
        write_results(*progress, "(run in progress)")


def instructions(args):
    """Instructions executed, counted by callgrind: repeatable whatever the load."""
    out = os.path.join(work, "callgrind.out")
    r = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + args,
                       env=env(), capture_output=True, text=True, check=True)
    return int(re.search(r"Collected : (\d+)", r.stderr).group(1))


def ms(s):
    return f"{s * 1000:.1f} ms"


# ---------------------------------------------------------------- appliance
def start_appliance():
    password = os.urandom(9).hex()
    log = open(os.path.join(work, "sim.log"), "w")
    p = subprocess.Popen([os.path.join(BUILD, "appliance-sim"), "--port", "0", "--max-upload-mib", "64"],
                         env=env(SIM_PASSWORD=password), stdout=log, stderr=subprocess.STDOUT)
    started.append(p)
    for _ in range(100):
        m = re.search(r"listening on (\S+)", open(log.name).read())
        if m:
            break
        time.sleep(0.05)
    else:
        raise SystemExit("the stand-in appliance did not start")
    server = m.group(1)
    subprocess.run([KVCTL, "login", "--username", "admin@korvel.local", "--server", server],
                   env=env(KV_PASSWORD=password), capture_output=True, check=True)
    token = json.load(open(os.path.join(home, ".korvel", "config.json")))["token"]
    return server, token


def api(server, token, path, body=None):
    req = urllib.request.Request(server + path, method="POST" if body is not None else "GET",
                                 data=json.dumps(body).encode() if body is not None else None,
                                 headers={"token": token, "Content-Type": "application/json"})
    with urllib.request.urlopen(req) as r:
        return json.load(r)


PAIRED_NOTE = ("Start-up, vault list and node listings: kvctl and its peer run in turn; each ratio is the "
               "median of the ratios pair by pair, the times beside it the medians of each.")


def startup(server, token):
    runs = 40
    version, version_cpu, floor, floor_cpu, wall_ratio, cpu_ratio = wall_cpu_paired(
        [KVCTL, "--version"], ["curl", "--version"], runs, kw={"env": env()})
    record("start-up: kvctl --version, wall", ms(version), "curl --version " + ms(floor), f"{wall_ratio:.2f}x",
           "< 10 ms", version < 0.010)
    record("start-up: kvctl --version, CPU", ms(version_cpu), "curl --version " + ms(floor_cpu),
           f"{cpu_ratio:.2f}x", "< 10 ms", version_cpu < 0.010)
    if shutil.which("valgrind"):
        kv_ir, curl_ir = instructions([KVCTL, "--version"]), instructions(["curl", "--version"])
        record("start-up: kvctl --version, instructions", f"{kv_ir / 1e6:.1f} M", f"curl --version {curl_ir / 1e6:.1f} M",
               f"{kv_ir / curl_ir:.2f}x", "(load-independent)", True)
    for i in range(20):
        subprocess.run([KVCTL, "vault", "create", "password", "--vaultname", f"bench-{i}", "--username", "op",
                        "--password", "bench-only-" + str(i)], env=env(), capture_output=True, check=True)
    url = server + "/api/vault-service/v1/vault/"
    listing, listing_cpu, curl, curl_cpu, wall_ratio, cpu_ratio = wall_cpu_paired(
        [KVCTL, "vault", "list", "--output", "table"],
        ["curl", "-sf", "-H", "token: " + token, "-H", "Content-Type: application/json", url], runs, kw={"env": env()})
    record("vault list --output table (20 vaults), wall", ms(listing), "curl same URL " + ms(curl),
           f"{wall_ratio:.2f}x", "<= 1.5x curl", wall_ratio <= 1.5)
    record("vault list --output table (20 vaults), CPU", ms(listing_cpu), "curl same URL " + ms(curl_cpu),
           f"{cpu_ratio:.2f}x", "<= 1.5x curl", cpu_ratio <= 1.5)
    if shutil.which("valgrind"):
        kv_ir = instructions([KVCTL, "vault", "list", "--output", "table"])
        curl_ir = instructions(["curl", "-sf", "-H", "token: " + token, "-H", "Content-Type: application/json", url])
        record("vault list --output table, instructions", f"{kv_ir / 1e6:.1f} M", f"curl same URL {curl_ir / 1e6:.1f} M",
               f"{kv_ir / curl_ir:.2f}x", "<= 1.5x curl", kv_ir <= 1.5 * curl_ir)


# ---------------------------------------------------------------- JSON
def prettyprint():
    path = os.path.join(work, "answer.json")
    with open(path, "w") as f:
        f.write('{"status":true,"data":[')
        i = 0
        while f.tell() < 50 * 1000 * 1000:
            if i:
                f.write(",")
            f.write(json.dumps({"_id": f"6b76{i:020d}", "alias": f"web-{i}", "host": f"10.{i >> 16 & 255}.{i >> 8 & 255}.{i & 255}",
                                "port": 22, "connection": "success", "tags": ["prod", "eu"],
                                "meta": {"kernel": "5.10.0-28-amd64", "cpu": 4, "ratio": 0.75, "note": "caf\u00e9 \"quoted\""}},
                               separators=(",", ":"), ensure_ascii=False))
            i += 1
        f.write("]}")
    size_mb = os.path.getsize(path) / 1e6
    r = subprocess.run([os.path.join(BUILD, "kvctl_bench"), "--benchmark_filter=BM_PrettyprintFile$",
                        "--benchmark_format=json", "--benchmark_repetitions=3",
                        "--benchmark_report_aggregates_only=true"],
                       env=dict(os.environ, KVCTL_BENCH_JSON=path), capture_output=True, text=True, check=True)
    bench = json.loads(r.stdout)["benchmarks"]
    kv = next(b for b in bench if b.get("aggregate_name") == "median")["real_time"] / 1000
    jq = wall(["jq", ".", path], 3)
    record(f"Prettyprint of a {size_mb:.0f} MB answer", ms(kv), "jq . " + ms(jq), f"{kv / jq:.2f}x",
           "< 1.0x jq", kv < jq)


# ---------------------------------------------------------------- tables
def cpu_of(args, runs, **kw):
    """Median CPU seconds (user + system) of `runs` runs of one process, from
    its own rusage, and the last run's output."""
    out = os.path.join(work, "cpu_of.out")
    cpus = []
    for _ in range(runs):
        with open(out, "w") as f:
            p = subprocess.Popen(args, stdout=f, stderr=subprocess.DEVNULL, **kw)
            _, status, use = os.wait4(p.pid, 0)
        if os.waitstatus_to_exitcode(status) != 0:
            raise SystemExit(f"{args[0]} failed ({os.waitstatus_to_exitcode(status)}):\n{open(out).read()[-1500:]}")
        cpus.append(use.ru_utime + use.ru_stime)
    return statistics.median(cpus), out


def peak_of(args, runs, **kw):
    """Largest peak RSS in MiB of `runs` runs, as /usr/bin/time reports it. A
    child's own rusage would not do: its peak starts from the Python process
    it was forked from (vfork shares that memory until exec)."""
    return max(timed(args, **kw)[1] for _ in range(runs))


def cpu_paired(args, peer_args, runs, **kw):
    """Median CPU of `args` and of `peer_args` run in turn (A B A B ...), the
    median of the ratios pair by pair (a drift in the machine's speed then
    moves both sides of each ratio alike), and the path of A's last output."""
    cpus, peer_cpus = [], []
    out = None
    for _ in range(runs):
        cpu, out = cpu_of(args, 1, **kw)
        cpus.append(cpu)
        peer_cpus.append(cpu_of(peer_args, 1)[0])
    ratio = statistics.median(a / max(b, 1e-6) for a, b in zip(cpus, peer_cpus))
    return statistics.median(cpus), statistics.median(peer_cpus), ratio, out


# The same rows jq makes from the saved answer: the table's cells and the JSON list.
JQ_TABLE = ('.data[] | [.alias, .host, .connectionCheckStatus, .prerequisitesCheckStatus, .status, '
            '.discoveryStartTime] | @tsv')


def nodes_table(server, token):
    sizes = [1000, 10000, 100000]
    # The floor is the same listing of a one-node project: the HTTP and TLS
    # libraries are opened at the first request only, so --version no longer
    # pays for them and would leave their pages in every listing's figure.
    # It is subtracted from listings of a few milliseconds: a noisy floor
    # would swing the growth figures, so it gets as many runs as they do.
    api(server, token, "/api/core-engine/v1/nodes/addNodesByApplicationName", {
        "applicationName": "bench1",
        "nodes": [{"alias": "node-0", "connectionType": "ssh", "host": "10.0.0.0", "osType": "linux",
                   "username": "op", "vaultId": "v1", "port": 22, "winrmSchemeIsSecure": False}]})
    floor_args = [KVCTL, "discover", "get", "nodes", "--project", "bench1"]
    floor_cpu, _ = cpu_of(floor_args, 21, env=env())
    floor_mib = peak_of(floor_args, 5, env=env())
    fig = {}
    for n in sizes:
        project = f"bench{n}"
        for start in range(0, n, 1000):
            api(server, token, "/api/core-engine/v1/nodes/addNodesByApplicationName", {
                "applicationName": project,
                "nodes": [{"alias": f"node-{k}", "connectionType": "ssh", "host": f"10.{k >> 16 & 255}.{k >> 8 & 255}.{k & 255}",
                           "osType": "linux", "username": "op", "vaultId": "v1", "port": 22,
                           "winrmSchemeIsSecure": False} for k in range(start, min(n, start + 1000))]})
        answer = os.path.join(work, f"nodes{n}.json")
        subprocess.run(["curl", "-sf", "-o", answer, "-H", "token: " + token,
                        f"{server}/api/core-engine/v1/nodes/{project}/hosts"], check=True)
        size_mib = os.path.getsize(answer) / 1048576
        # Tens of milliseconds are a few scheduler ticks: more runs steady the median.
        runs = 15 if n <= 10000 else 5
        for form, jq_args in (("table", ["-r", JQ_TABLE]), ("json", [".data"])):
            args = [KVCTL, "discover", "get", "nodes", "--project", project] + (["--output", "json"] if form == "json" else [])
            cpu, jq_cpu, ratio, out = cpu_paired(args, ["jq"] + jq_args + [answer], runs, env=env())
            with open(out) as f:
                lines = sum(1 for _ in f)
            mib = peak_of(args, 3, env=env())
            if lines < n:
                raise SystemExit(f"discover get nodes ({form}) printed {lines} lines for {n} nodes")
            extra = max(mib - floor_mib, 0.0)
            fig[(n, form)] = (cpu, mib)
            # The targets are set at 10,000 nodes and hold beyond; at 1,000 the
            # process's own start dominates, so that row is reported only.
            judged = n >= 10000
            record(f"discover get nodes, {n} nodes ({form}): CPU", f"{ms(cpu)}", f"jq same rows {ms(jq_cpu)}",
                   f"{ratio:.2f}x", "<= 0.2x jq" if judged else "(reported)", ratio <= 0.2 or not judged)
            record(f"discover get nodes, {n} nodes ({form}): memory", f"+{extra:.1f} MiB over floor",
                   f"answer {size_mib:.1f} MiB", f"{extra / size_mib:.2f}x",
                   "<= 2x answer" if judged else "(reported)", extra <= 2 * size_mib or not judged)
    for form in ("table", "json"):
        for a, b in ((sizes[0], sizes[1]), (sizes[1], sizes[2])):
            growth = (fig[(b, form)][0] - floor_cpu) / max(fig[(a, form)][0] - floor_cpu, 1e-3)
            scale = b / a
            record(f"  growth {a // 1000}k -> {b // 1000}k nodes ({form}), CPU over floor", f"x{growth:.1f}",
                   f"linear: x{scale:.0f}", f"{growth / scale:.2f}x", "<= ~1.2x linear", growth <= 1.2 * scale)
    notes.append(f"Listing floor: the same listing of a one-node project takes {ms(floor_cpu)} CPU and "
                 f"{floor_mib:.1f} MiB peak; listing memory is counted above that floor, and CPU growth above "
                 "the floor CPU.")


# ---------------------------------------------------------------- error logs
def run_quiet(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def start_sshds(count, force_command=None):
    """`count` sshd processes on loopback ports for one bench user who logs in by key;
    with `force_command` every session runs that instead of what the client asks."""
    if os.geteuid() != 0:
        raise SystemExit("error-log figure: the sshd launcher creates a user and needs root")
    if run_quiet(["id", BENCH_USER]).returncode != 0:
        run_quiet(["useradd", "-m", "-s", "/bin/sh", BENCH_USER], check=True)
    # A locked account ("!") is refused even by key when sshd runs without PAM;
    # "*" keeps password logins impossible but the account usable.
    run_quiet(["usermod", "-p", "*", BENCH_USER], check=True)
    user_home = os.path.expanduser("~" + BENCH_USER)
    d = os.path.join(work, "sshd")
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    os.chmod(work, 0o755)
    os.chmod(d, 0o755)
    run_quiet(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", d + "/host"], check=True)
    run_quiet(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", d + "/id"], check=True)
    shutil.copy(d + "/id.pub", d + "/authorized_keys")
    os.chmod(d + "/authorized_keys", 0o644)
    os.makedirs("/run/sshd", exist_ok=True)
    host_key = open(d + "/host.pub").read().split()[:2]
    ports = []
    for i in range(count):
        port = free_port()
        cfg = f"{d}/sshd_config_{i}"
        with open(cfg, "w") as f:
            f.write(f"Port {port}\nListenAddress 127.0.0.1\nHostKey {d}/host\nPidFile {d}/sshd{i}.pid\n"
                    f"AuthorizedKeysFile {d}/authorized_keys\nPubkeyAuthentication yes\nPasswordAuthentication no\n"
                    f"KbdInteractiveAuthentication no\nUsePAM no\nStrictModes no\nPermitRootLogin no\n"
                    f"AllowUsers {BENCH_USER}\nUseDNS no\nMaxStartups 200\nMaxSessions 50\nLogLevel ERROR\n"
                    + (f"ForceCommand {force_command}\n" if force_command else ""))
        p = subprocess.Popen(["/usr/sbin/sshd", "-D", "-e", "-f", cfg], stdout=subprocess.DEVNULL,
                             stderr=open(f"{d}/sshd{i}.log", "w"), preexec_fn=die_with_parent)
        started.append(p)
        ports.append(port)
    for port in ports:
        for _ in range(100):
            try:
                with socket.create_connection(("127.0.0.1", port), 1) as s:
                    if s.recv(4) == b"SSH-":
                        break
            except OSError:
                pass
            time.sleep(0.05)
        else:
            raise SystemExit(f"sshd on port {port} did not start")
    os.makedirs(home + "/.ssh", exist_ok=True)
    with open(home + "/.ssh/known_hosts", "w") as f:
        for port in ports:
            f.write(f"[127.0.0.1]:{port} {host_key[0]} {host_key[1]}\n")
    return ports, d + "/id", user_home


def bench_log_and_creds(user_home, key):
    """The bench user's log file (2,000 lines, every ninth an error) and a
    credentials file naming the key: (log path, credentials path)."""
    logdir = os.path.join(user_home, "kv-bench-logs")
    os.makedirs(logdir, exist_ok=True)
    os.chmod(logdir, 0o755)
    logfile = os.path.join(logdir, "app.log")
    with open(logfile, "w") as f:
        for i in range(2000):
            f.write(f"2024-01-31 10:{i // 60 % 60:02d}:{i % 60:02d} worker {i % 7} "
                    + ("ERROR disk sda full\n" if i % 9 == 0 else "request served\n"))
    os.chmod(logfile, 0o644)
    creds = os.path.join(work, "creds")
    with open(creds, "w") as f:
        f.write(f"benchvault = key:{key}\n")
    os.chmod(creds, 0o600)
    return logfile, creds


def remote_command(base):
    """The first host's read-only command as `base --dry-run` prints it
    (indented by six spaces), for parallel-ssh to run the same."""
    dry = run_quiet(base + ["--dry-run"], env=env())
    m = re.search(r"remote command \(read-only\):\n((?: {6}.*\n)+)", dry.stdout)
    if not m:
        raise SystemExit("no read-only command in the --dry-run output:\n" + dry.stdout + dry.stderr)
    return "\n".join(l[6:] for l in m.group(1).splitlines())


def error_logs():
    ports, key, user_home = start_sshds(10)
    logfile, creds = bench_log_and_creds(user_home, key)
    remote = None

    def collect(count, workers, runs):
        """kvctl and parallel-ssh over `count` hosts (spread over the sshd
        processes) at equal concurrency: (kvctl s, MiB), (parallel-ssh s, MiB)."""
        nonlocal remote
        inv = os.path.join(work, f"inventory{count}.csv")
        hosts = os.path.join(work, f"hosts{count}")
        with open(inv, "w") as f, open(hosts, "w") as h:
            f.write("os,host,port,username,alias,vaultname\n")
            for i in range(count):
                port = ports[i % len(ports)]
                f.write(f"linux,127.0.0.1,{port},{BENCH_USER},host-{i:04d},benchvault\n")
                h.write(f"{BENCH_USER}@127.0.0.1:{port}\n")
        base = [KVCTL, "discover", "get", "error-logs", "-i", inv, "-c", creds, "--logs", logfile,
                "--workers", str(workers)]
        if remote is None:
            remote = remote_command(base)
        out = os.path.join(work, "errors.csv")
        kv_t, kv_m, r = median_timed(base + ["-o", out], runs, env=env())
        if f"Reachable            : {count}" not in r.stdout:
            raise SystemExit(f"error-log collection did not reach all {count} hosts:\n" + r.stdout[-2000:] + r.stderr[-2000:])
        ps_t, ps_m, pr = median_timed(["parallel-ssh", "-p", str(workers), "-h", hosts, "-i", "-t", "0",
                                       "-O", "UserKnownHostsFile=" + home + "/.ssh/known_hosts",
                                       "-O", "StrictHostKeyChecking=yes", "-O", "BatchMode=yes",
                                       "-x", "-i " + key, remote], runs, env=env())
        if pr.stdout.count("[SUCCESS]") != count:
            raise SystemExit(f"parallel-ssh did not succeed on all {count} hosts:\n" + pr.stdout[-2000:])
        return (kv_t, kv_m), (ps_t, ps_m)

    (kv_t, kv_m), (ps_t, ps_m) = collect(100, 20, 3)
    record("error logs, 100 hosts, 20 workers: time", ms(kv_t), "parallel-ssh " + ms(ps_t),
           f"{kv_t / ps_t:.2f}x", "<= 1.0x parallel-ssh", kv_t <= ps_t)
    record("error logs, 100 hosts, 20 workers: memory", f"{kv_m:.1f} MiB", f"parallel-ssh {ps_m:.1f} MiB",
           f"{kv_m / ps_m:.2f}x", "< 100 MiB", kv_m < 100)
    (k1_t, k1_m), (p1_t, _) = collect(100, 100, 3)
    (k2_t, k2_m), (p2_t, p2_m) = collect(1000, 100, 1)
    record("error logs, 100 hosts, 100 workers: time", ms(k1_t), "parallel-ssh " + ms(p1_t),
           f"{k1_t / p1_t:.2f}x", "<= 0.5x parallel-ssh", k1_t <= 0.5 * p1_t)
    record("error logs, 1000 hosts, 100 workers: time", ms(k2_t), "parallel-ssh " + ms(p2_t),
           f"{k2_t / p2_t:.2f}x", "<= 0.5x parallel-ssh", k2_t <= 0.5 * p2_t)
    record("error logs, 1000 hosts, 100 workers: memory", f"{k2_m:.1f} MiB", f"parallel-ssh {p2_m:.1f} MiB",
           f"{k2_m / p2_m:.2f}x", "< 100 MiB", k2_m < 100)
    growth = k2_t / k1_t
    record("  growth 100 -> 1000 hosts (100 workers), time", f"x{growth:.1f}", "linear: x10", f"{growth / 10:.2f}x",
           "<= 1.0x linear", growth <= 10)
    notes.append("parallel-ssh's peak memory is that of its largest process (the Python driver or one ssh "
                 "child), not the sum of its ssh children.")
    notes.append(f"Error-log hosts are spread over {len(ports)} sshd processes on loopback ports, each serving "
                 "many connections; the 1000-host figures are one run each.")
    notes.append("Read-only remote command used by both (from `--dry-run`): `" + "; ".join(remote.splitlines()) + "`")


# ---------------------------------------------------------------- 10,000 hosts
HOST_MIX = ("ok",) * 7 + ("silent",) + ("refused",) * 2  # host i is HOST_MIX[i % 10]
EXPECTED_LABEL = {"ok": "ok", "silent": "timeout", "refused": "unreachable"}


def descendants(pid):
    """The processes under `pid`, not `pid` itself."""
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        try:
            tasks = os.listdir(f"/proc/{p}/task")
        except OSError:
            continue
        for t in tasks:
            try:
                kids = [int(k) for k in open(f"/proc/{p}/task/{t}/children").read().split()]
            except OSError:
                continue
            out += kids
            todo += kids
    return out


class TreeSampler(threading.Thread):
    """Every 50 ms, the open descriptors and threads of the processes under a
    pid (the /usr/bin/time wrapper), summed; keeps the peaks."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid, self.done = pid, threading.Event()
        self.fds = self.threads = self.procs = 0

    def run(self):
        while not self.done.wait(0.05):
            fds = threads = procs = 0
            for p in descendants(self.pid):
                try:
                    n = len(os.listdir(f"/proc/{p}/fd"))
                    threads += int(re.search(r"^Threads:\s+(\d+)", open(f"/proc/{p}/status").read(), re.M).group(1))
                except (OSError, AttributeError):
                    continue
                fds += n
                procs += 1
            self.fds, self.threads, self.procs = max(self.fds, fds), max(self.threads, threads), max(self.procs, procs)


def bounded_run(args, limit, name):
    """`args` under /usr/bin/time in a process group of its own, sampled, and
    killed with its group past `limit` seconds: (seconds, peak MiB, exit
    status or None when killed, sampler, stdout path, stderr path). Should
    the bench itself be killed, the wrapper and `args` end with it."""
    tout, out, err = (os.path.join(work, f"{name}.{x}") for x in ("time", "out", "err"))
    with open(out, "w") as o, open(err, "w") as e:
        p = subprocess.Popen([TIME, "-f", "%e %M", "-o", tout, "setpriv", "--pdeathsig", "TERM", "--"] + args,
                             stdout=o, stderr=e, env=env(), start_new_session=True, preexec_fn=die_with_parent)
    sampler = TreeSampler(p.pid)
    t = time.perf_counter()
    try:
        sampler.start()
        try:
            p.wait(limit)
        except subprocess.TimeoutExpired:
            pass
    finally:
        if p.poll() is None:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()
            killed = True
        else:
            killed = False
            try:  # whatever it left behind (ssh children of a peer)
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        sampler.done.set()
        sampler.join()
    secs = time.perf_counter() - t
    if killed:
        return secs, None, None, sampler, out, err
    fields = open(tout).read().split()
    status = re.search(r"exited with non-zero status (\d+)", open(tout).read())
    return float(fields[-2]), int(fields[-1]) / 1024, int(status.group(1)) if status else 0, sampler, out, err


def kvctl_labels(report, kinds, logfile):
    """Hosts of the CSV report labelled as `kinds` (alias -> ok/silent/refused)
    expects: (right, list of what is wrong)."""
    import csv
    seen, wrong = {}, []
    with open(report, newline="") as f:
        rows = csv.reader(f)
        next(rows)
        for name, _, _, log, _, line, _ in rows:
            label = log[1:-1] if log.startswith("(") else ("ok" if log == logfile and "disk sda full" in line else log)
            if name not in kinds:
                wrong.append(f"{name}: not in the inventory")
            elif seen.setdefault(name, label) != label:
                wrong.append(f"{name}: rows of {seen[name]} and of {label}")
    for name, kind in kinds.items():
        if name not in seen:
            wrong.append(f"{name} ({kind}): missing from the report")
        elif seen[name] != EXPECTED_LABEL[kind]:
            wrong.append(f"{name} ({kind}): {seen[name]}")
    return sum(seen.get(n) == EXPECTED_LABEL[k] for n, k in kinds.items()), wrong


def pssh_labels(out, kind_of_port, expected):
    """parallel-ssh's verdicts by the kind of host behind each port: how many
    are right (a success, a time-out, a refusal) and what is wrong."""
    got = {k: 0 for k in expected}
    records = []
    for line in open(out, errors="replace"):
        m = re.match(r"\[\d+\] \S+ \[(SUCCESS|FAILURE)\] \S+:(\d+)(.*)", line)
        if m:
            records.append([m.group(1), int(m.group(2)), m.group(3)])
        elif records and line.startswith("Stderr: "):
            records[-1][2] += " " + line
    wrong = []
    for verdict, port, text in records:
        kind = kind_of_port.get(port)
        right = {"ok": verdict == "SUCCESS",
                 "silent": verdict == "FAILURE" and "timed out" in text.lower(),
                 "refused": verdict == "FAILURE" and "refused" in text.lower()}.get(kind, False)
        if right:
            got[kind] += 1
        elif len(wrong) < 5:
            wrong.append(f"port {port} ({kind}): {verdict}{text.strip()[:160]}")
    right = sum(min(got[k], expected[k]) for k in expected)
    if len(records) != sum(expected.values()):
        wrong.append(f"{len(records)} verdicts for {sum(expected.values())} hosts")
    return right, wrong


def error_logs_10k():
    """10,000 hosts, 3 in 10 of them silent (they accept and never speak) or
    refusing (a closed port), beside parallel-ssh on the same inventory; the
    same mix at 1,000 hosts for the growth."""
    workers, per_host = 100, 5
    ports, key, user_home = start_sshds(50)
    logfile, creds = bench_log_and_creds(user_home, key)
    silent = subprocess.Popen([sys.executable, os.path.join(ROOT, "bench", "silent_hosts.py"), "20"],
                              stdout=subprocess.PIPE, text=True, preexec_fn=die_with_parent)
    started.append(silent)
    silent_ports = [int(p) for p in silent.stdout.readline().split()]
    if len(silent_ports) != 20:
        raise SystemExit("the silent hosts did not start")
    closed = []  # bound and never listening: a connection is refused, and no one else takes the port
    for _ in range(50):
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        closed.append(s)
    closed_ports = [s.getsockname()[1] for s in closed]
    kind_of_port = {**{p: "ok" for p in ports}, **{p: "silent" for p in silent_ports},
                    **{p: "refused" for p in closed_ports}}
    pool = {"ok": ports, "silent": silent_ports, "refused": closed_ports}
    remote = None

    def collect(count):
        nonlocal remote
        inv, hosts = os.path.join(work, f"mixed{count}.csv"), os.path.join(work, f"mixed-hosts{count}")
        kinds, used = {}, {k: 0 for k in pool}
        with open(inv, "w") as f, open(hosts, "w") as h:
            f.write("os,host,port,username,alias,vaultname\n")
            for i in range(count):
                kind = HOST_MIX[i % len(HOST_MIX)]
                port = pool[kind][used[kind] % len(pool[kind])]
                used[kind] += 1
                kinds[f"host-{i:05d}"] = kind
                f.write(f"linux,127.0.0.1,{port},{BENCH_USER},host-{i:05d},benchvault\n")
                h.write(f"{BENCH_USER}@127.0.0.1:{port}\n")
        base = [KVCTL, "discover", "get", "error-logs", "-i", inv, "-c", creds, "--logs", logfile,
                "--workers", str(workers), "--timeout", str(per_host)]
        if remote is None:
            remote = remote_command(base)
        report = os.path.join(work, f"mixed-report{count}.csv")
        limit = 60 + count * 0.06
        kv = bounded_run(base + ["-o", report], limit, f"kvctl{count}")
        secs, peak, status, sampler, out, err = kv
        if status is None:
            kv_right, kv_wrong = 0, [f"kvctl did not end within {limit:.0f} s (killed)"]
        elif not os.path.exists(report):
            kv_right, kv_wrong = 0, [f"no report (exit status {status}): " + open(err).read()[-300:]]
        else:
            kv_right, kv_wrong = kvctl_labels(report, kinds, logfile)
            summary = open(out).read()
            for kind, label in EXPECTED_LABEL.items():
                if not re.search(rf"^ {{6}}{label:<12}: {used[kind]}$", summary, re.M):
                    kv_wrong.append(f"the summary does not count {used[kind]} {label}")
            if status != 0:  # failed hosts exit 0 unless KV_STRICT is set
                kv_wrong.append(f"exit status {status}")
        ps_limit = 120 + count * 0.15
        ps = bounded_run(["parallel-ssh", "-p", str(workers), "-h", hosts, "-i", "-t", "0",
                          "-O", "UserKnownHostsFile=" + home + "/.ssh/known_hosts",
                          "-O", "StrictHostKeyChecking=yes", "-O", "BatchMode=yes",
                          "-O", f"ConnectTimeout={per_host}", "-x", "-i " + key, remote],
                         ps_limit, f"pssh{count}")
        if ps[2] is None:
            ps_right, ps_wrong = None, [f"parallel-ssh did not end within {ps_limit:.0f} s (killed)"]
        else:
            ps_right, ps_wrong = pssh_labels(ps[4], kind_of_port, used)
        return kv, (kv_right, kv_wrong), ps, (ps_right, ps_wrong), used, ps_limit

    try:
        small = collect(1000)
        big = collect(10000)
    finally:
        for s in closed:
            s.close()
    (k1, (k1_right, k1_wrong), p1, _, _, _) = small
    (kv, (kv_right, kv_wrong), ps, (ps_right, ps_wrong), used, ps_limit) = big
    mix = f"{used['ok']} ok, {used['silent']} silent, {used['refused']} refused"
    ps_done = ps[2] is not None
    ps_time = f"parallel-ssh {ps[0]:.1f} s" if ps_done else f"parallel-ssh: not done in {ps_limit:.0f} s"
    kv_done = kv[2] is not None
    record(f"error logs, 10000 hosts ({mix}), {workers} workers: time",
           f"{kv[0]:.1f} s" if kv_done else f"killed at {kv[0]:.0f} s", ps_time,
           f"{kv[0] / ps[0]:.2f}x" if ps_done and kv_done else "-", "(reported)", kv_done)
    record("error logs, 10000 hosts: peak memory", f"{kv[1]:.1f} MiB" if kv_done else "-",
           f"parallel-ssh {ps[1]:.1f} MiB" if ps_done else "-",
           f"{kv[1] / ps[1]:.2f}x" if ps_done and kv_done else "-", "< 200 MiB", kv_done and kv[1] < 200)
    record("error logs, 10000 hosts: descriptors at peak", f"{kv[3].fds} ({kv[3].threads} threads)",
           f"parallel-ssh {ps[3].fds} in {ps[3].procs} processes", f"{kv[3].fds / max(ps[3].fds, 1):.2f}x",
           "(reported)", kv_done)
    record("error logs, 10000 hosts: hosts labelled right, report complete", f"{kv_right} of 10000",
           f"parallel-ssh {ps_right} of 10000" if ps_done else "-", "-", "every host",
           kv_right == 10000 and not kv_wrong)
    growth = kv[0] / k1[0]
    record("  growth 1000 -> 10000 hosts (same mix), time", f"x{growth:.1f}", "linear: x10",
           f"{growth / 10:.2f}x", "<= 1.1x linear", kv_done and growth <= 11 and k1_right == 1000 and not k1_wrong)
    notes.append(f"10,000 hosts: every tenth host's kind repeats the pattern 7 ok, 1 silent, 2 refused; the ok hosts "
                 f"are spread over {len(ports)} sshd processes, the silent ones over {len(silent_ports)} ports of one "
                 f"listener that accepts and never speaks, the refused ones over {len(closed_ports)} bound ports that "
                 f"never listen. Both tools run {workers} at a time with a {per_host} s limit per host (kvctl "
                 f"`--timeout {per_host}`, parallel-ssh `-O ConnectTimeout={per_host}`); one run each. "
                 f"At 1,000 hosts of the same mix: kvctl {k1[0]:.1f} s, {k1[1]:.1f} MiB, {k1[3].fds} descriptors at "
                 f"peak; parallel-ssh " + (f"{p1[0]:.1f} s." if p1[2] is not None else "not done."))
    notes.append("Descriptors at peak: open descriptors of the tool's processes summed, sampled every 50 ms "
                 "(kvctl is one process; parallel-ssh is its driver and one ssh per host in work).")
    for who, wrong in (("kvctl, 1000 hosts", k1_wrong), ("kvctl, 10000 hosts", kv_wrong),
                       ("parallel-ssh, 10000 hosts", ps_wrong)):
        if wrong:
            notes.append(f"{who}: " + "; ".join(wrong[:5]) + (f" (and {len(wrong) - 5} more)" if len(wrong) > 5 else ""))

# ---------------------------------------------------------------- Kerberos
def start_kdc(realm, user, service_host):
    """A throwaway KDC on a loopback port: (env for clients, password, keytab)."""
    d = os.path.join(work, "kdc")
    os.makedirs(d)
    port = free_port()
    listen = f"127.0.0.1:{port}"
    krb5 = os.path.join(d, "krb5.conf")
    kdc_conf = os.path.join(d, "kdc.conf")
    with open(krb5, "w") as f:
        f.write(f"[libdefaults]\n default_realm = {realm}\n dns_lookup_kdc = false\n dns_lookup_realm = false\n"
                f" dns_canonicalize_hostname = false\n rdns = false\n"
                f"[realms]\n {realm} = {{\n  kdc = {listen}\n  admin_server = {listen}\n }}\n")
    with open(kdc_conf, "w") as f:
        f.write(f"[kdcdefaults]\n kdc_listen = {listen}\n kdc_tcp_listen = {listen}\n"
                f"[realms]\n {realm} = {{\n  database_name = {d}/principal\n  key_stash_file = {d}/stash\n"
                f"  kdc_listen = {listen}\n  kdc_tcp_listen = {listen}\n"
                f"  supported_enctypes = aes256-cts-hmac-sha1-96:normal\n }}\n[logging]\n kdc = FILE:{d}/kdc.log\n")
    kenv = dict(os.environ, KRB5_CONFIG=krb5, KRB5_KDC_PROFILE=kdc_conf, KRB5RCACHEDIR=d)
    password = os.urandom(9).hex()
    keytab = os.path.join(d, "http.keytab")
    run_quiet(["/usr/sbin/kdb5_util", "-r", realm, "create", "-s", "-P", os.urandom(12).hex()], env=kenv, check=True)
    run_quiet(["/usr/sbin/kadmin.local", "-r", realm], env=kenv, check=True,
              input=f"addprinc -requires_preauth -pw {password} {user}@{realm}\n"
                    f"addprinc -randkey HTTP/{service_host}@{realm}\nktadd -k {keytab} HTTP/{service_host}@{realm}\n")
    p = subprocess.Popen(["/usr/sbin/krb5kdc", "-n", "-r", realm], env=kenv, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    started.append(p)
    for _ in range(200):
        try:
            socket.create_connection(("127.0.0.1", port), 1).close()
            break
        except OSError:
            time.sleep(0.025)
    else:
        raise SystemExit("krb5kdc did not start")
    return krb5, password, keytab


def kerberos_errorlogs():
    """Windows error-log collection over http + Kerberos (sealed messages)
    from the stand-in host: round trips and time per host. With
    BENCH_BASELINE_KVCTL set, the same run of that (older) kvctl is the peer."""
    realm, user, hosts = "KVBENCH.LOCAL", "operator", 20
    krb5, password, keytab = start_kdc(realm, user, "127.0.0.1")
    root = os.path.join(work, "winroot")
    logs = os.path.join(root, "Users", "op", ".kv-dis-bench", "logs")
    os.makedirs(logs)
    with open(os.path.join(logs, "kvtool.log"), "w") as f:
        for i in range(500):
            f.write(f"2024-05-01 10:{i // 60 % 60:02d}:{i % 60:02d} " + ("ERROR disk full\n" if i % 9 == 0 else "INFO ok\n"))
    inv = os.path.join(work, "windows.csv")

    def one(kvctl):
        port = free_port()
        log = os.path.join(work, "winrm-sim.log")
        p = subprocess.Popen([os.path.join(BUILD, "winrm-sim"), "--root", root, "--port", str(port), "--keytab", keytab],
                             stdout=open(log, "w"), stderr=subprocess.STDOUT)
        started.append(p)
        for _ in range(100):
            if "listening" in open(log).read():
                break
            time.sleep(0.05)
        with open(inv, "w") as f:
            f.write("os,host,vaultname,port,username,alias\n")
            for i in range(hosts):
                f.write(f"windows,127.0.0.1,,{port},,win{i}\n")
        t = time.perf_counter()
        r = run_quiet([kvctl, "discover", "get", "error-logs", "-i", inv, "--win-user", user, "--win-realm", realm,
                       "--krb5-config", krb5, "--winrm-scheme", "http", "--win-password", password, "-w", "1",
                       "-o", os.path.join(work, "win-report.csv")], env=env(KRB5_CONFIG=krb5))
        secs = time.perf_counter() - t
        p.send_signal(signal.SIGTERM)
        p.wait(10)
        started.remove(p)
        m = re.search(r"served (\d+) requests, (\d+) Kerberos handshakes", open(log).read())
        if r.returncode != 0 or not m or "disk full" not in open(os.path.join(work, "win-report.csv")).read():
            raise SystemExit("Kerberos error-log collection failed:\n" + r.stdout[-1500:] + r.stderr[-1500:])
        return secs / hosts, int(m.group(1)) / hosts, int(m.group(2)) / hosts

    def median_of(kvctl, runs=5):
        got = [one(kvctl) for _ in range(runs)]
        return tuple(statistics.median(g[i] for g in got) for i in range(3))

    base = os.environ.get("BENCH_BASELINE_KVCTL")
    t, trips, shakes = median_of(KVCTL)
    if base:
        bt, btrips, bshakes = median_of(base)
        record("error logs, Windows http+Kerberos: round trips per host", f"{trips:.0f} ({shakes:.0f} handshake)",
               f"before: {btrips:.0f} ({bshakes:.0f} handshakes)", f"{trips / btrips:.2f}x", "1 handshake per host",
               shakes <= 1)
        record("error logs, Windows http+Kerberos: time per host", ms(t), f"before: {ms(bt)}", f"{t / bt:.2f}x",
               "(reported)", True)
    else:
        record("error logs, Windows http+Kerberos: round trips per host", f"{trips:.0f} ({shakes:.0f} handshake)",
               "-", "-", "1 handshake per host", shakes <= 1)
        record("error logs, Windows http+Kerberos: time per host", ms(t), "-", "-", "(reported)", True)
    notes.append(f"Windows error logs over http + Kerberos: {hosts} hosts, one worker, median of five runs, against the stand-in host "
                 "with a throwaway KDC on loopback; round trips and handshakes are counted by the stand-in."
                 + (f" \"before\" is the kvctl at BENCH_BASELINE_KVCTL ({base})." if base else ""))
def endless_host():
    """A host whose every command streams error lines without end: kvctl must
    stop at the output limit (or the time-out) with flat memory."""
    ports, key, _ = start_sshds(1, force_command='yes "2024-01-31 10:00:00 ERROR the host never stops"')
    inv = os.path.join(work, "endless.csv")
    with open(inv, "w") as f:
        f.write("os,host,port,username,alias,vaultname\n")
        f.write(f"linux,127.0.0.1,{ports[0]},{BENCH_USER},endless,benchvault\n")
    creds = os.path.join(work, "creds-endless")
    with open(creds, "w") as f:
        f.write(f"benchvault = key:{key}\n")
    os.chmod(creds, 0o600)
    out = os.path.join(work, "endless-report.csv")
    secs, peak, r = timed([KVCTL, "discover", "get", "error-logs", "-i", inv, "-c", creds, "--timeout", "60",
                           "-o", out], env=env())
    ended = "KV_HOST_OUTPUT_LIMIT_MIB" in r.stderr
    peer_t, peer_m, _ = timed(["sh", "-c", f"ssh -i {key} -p {ports[0]} -o BatchMode=yes "
                                            f"-o UserKnownHostsFile={home}/.ssh/known_hosts {BENCH_USER}@127.0.0.1 true "
                                            "| head -c 67108864 >/dev/null"], env=env())
    record("host streaming without end: peak memory", f"{peak:.1f} MiB in {secs:.1f} s",
           f"ssh | head -c 64M {peer_m:.1f} MiB", f"{peak / peer_m:.2f}x", "< 100 MiB, host ended at the limit",
           ended and peak < 100)


# ---------------------------------------------------------------- transfers
def upload():
    r = run_quiet([os.path.join(ROOT, "bench", "upload_memory.sh"), "1024", BUILD])
    print(r.stdout.strip(), flush=True)
    m = re.search(r"upload of (\d+) MiB: (\S+) in ([\d.]+) s, kvctl peak memory ([\d.]+) MiB", r.stdout)
    if not m:
        raise SystemExit("upload figure failed:\n" + r.stdout + r.stderr)
    secs, peak = float(m.group(3)), float(m.group(4))
    curl_t, curl_m = float(re.search(r"curl: ([\d.]+) s", r.stdout).group(1)), float(re.search(r"curl: [\d.]+ s, peak ([\d.]+) MiB", r.stdout).group(1))
    record("upload 1 GiB: peak memory", f"{peak:.1f} MiB", f"curl -F {curl_m:.1f} MiB", f"{peak / curl_m:.2f}x",
           "< 64 MiB", m.group(2) == "ok" and peak < 64)
    record("upload 1 GiB: time", f"{secs:.1f} s", f"curl -F {curl_t:.1f} s", f"{secs / curl_t:.2f}x", "(reported)", True)


def tool_download():
    r = run_quiet([os.path.join(ROOT, "bench", "tool_download_memory.sh"), "300", BUILD])
    print(r.stdout.strip(), flush=True)
    m = re.search(r"tool download of (\d+) MiB: (\S+) in ([\d.]+) s, kvctl peak memory ([\d.]+) MiB", r.stdout)
    c = re.search(r"curl: ([\d.]+) s, peak ([\d.]+) MiB", r.stdout)
    if not m or not c:
        raise SystemExit("tool download figure failed:\n" + r.stdout + r.stderr)
    peak, curl_m = float(m.group(4)), float(c.group(2))
    record(f"{m.group(1)} MB tool download: peak memory", f"{peak:.1f} MiB", f"curl -o {curl_m:.1f} MiB",
           f"{peak / curl_m:.2f}x", "flat, < 32 MiB", m.group(2) == "ok" and peak < 32)


def winrm_download():
    r = run_quiet([os.path.join(ROOT, "bench", "winrm_download.sh"), BUILD])
    print(r.stdout.strip(), flush=True)
    got = re.findall(r"([\d.]+) MiB\s+([\d.]+) s\s+([\d.]+) MiB/s\s+peak RSS\s+([\d.]+) MiB", r.stdout)
    if r.returncode != 0 or len(got) != 2:
        raise SystemExit("WinRM download figure failed:\n" + r.stdout + r.stderr)
    (small, _, small_rate, small_mem), (big, _, big_rate, big_mem) = [tuple(map(float, g)) for g in got]
    record(f"WinRM download {big:.0f} MiB: throughput", f"{big_rate:.1f} MiB/s", f"{small:.0f} MiB: {small_rate:.1f} MiB/s",
           f"{big_rate / small_rate:.2f}x", "(reported)", True)
    record(f"WinRM download {big:.0f} MiB: peak memory", f"{big_mem:.1f} MiB", f"{small:.0f} MiB: {small_mem:.1f} MiB",
           f"{big_mem / small_mem:.2f}x", "flat (~1.0x)", big_mem / small_mem < 1.5)


def machine():
    cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), platform.machine())
    mem = next(l.split(":", 1)[1].strip() for l in open("/proc/meminfo") if l.startswith("MemTotal"))
    return {"nproc": os.cpu_count(), "cpu": cpu, "memory": f"{int(mem.split()[0]) / 1048576:.1f} GiB",
            "kernel": platform.release()}


def write_results(m, load_before, started_at, load_after):
    lines = ["# Benchmark results", "",
             f"- Command: `{COMMAND}`",
             f"- Date: {started_at} (UTC)",
             f"- Machine: {m['nproc']} CPUs (`nproc`), {m['cpu']}, {m['memory']} memory, Linux {m['kernel']}",
             f"- Load average (1, 5, 15 min): {load_before} at the start, {load_after} at the end. The machine "
             "is shared with other builds, so absolute times move from run to run; the ratios are what count.",
             "", "| Figure | kvctl | Peer | Ratio | Target | Verdict |", "|---|---|---|---|---|---|"]
    lines += ["| " + " | ".join(r) + " |" for r in rows]
    lines += ["", "## Notes", ""] + [f"- {n}" for n in notes]
    # Hand-written sections (build times, profiling findings) follow the table.
    for extra in ("BUILD.md", "FINDINGS.md"):
        path = os.path.join(ROOT, "bench", extra)
        if os.path.exists(path):
            lines += ["", open(path).read().strip()]
    with open(RESULTS, "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    started_at = time.strftime("%Y-%m-%d %H:%M", time.gmtime())
    load_before = "%.2f, %.2f, %.2f" % os.getloadavg()
    m = machine()
    progress.extend([m, load_before, started_at])
    print(f"machine: {m['nproc']} CPUs, {m['cpu']}, {m['memory']}; load {load_before}", flush=True)
    # BENCH_ONLY=startup,nodes,... runs some figures only (while working on one).
    only = set(filter(None, os.environ.get("BENCH_ONLY", "").split(",")))
    want = lambda name: not only or name in only
    if want("startup") or want("nodes"):
        notes.append(PAIRED_NOTE)
        server, token = start_appliance()
        if want("startup"):
            startup(server, token)
        if want("nodes"):
            nodes_table(server, token)
        stop_all()
    if want("json"):
        prettyprint()
    if want("errorlogs"):
        error_logs()
        stop_all()
    if want("errorlogs10k"):
        error_logs_10k()
        stop_all()
    if want("kerberos"):
        kerberos_errorlogs()
        stop_all()
    if want("endless"):
        endless_host()
        stop_all()
    if want("upload"):
        upload()
    if want("tooldl"):
        tool_download()
    if want("winrm"):
        winrm_download()
    load_after = "%.2f, %.2f, %.2f" % os.getloadavg()
    write_results(m, load_before, started_at, load_after)
    print(f"results written to {RESULTS}")


if __name__ == "__main__":
    # A bench ended by a signal still stops what it started (the finally below).
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, lambda n, _: sys.exit(128 + n))
    try:
        main()
    finally:
        stop_all()
        shutil.rmtree(work, ignore_errors=True)
