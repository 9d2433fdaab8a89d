#!/usr/bin/env bash
# Peak memory of `kvctl discover upload` sending a large sparse result
# archive (default 1 GiB) to the stand-in appliance; the target is a peak
# under 64 MiB whatever the archive size. curl sends the same archive to the
# same route as the peer. A benchmark, not a test:
#   bench/upload_memory.sh [size in MiB] [build dir, default build]
set -euo pipefail
cd "$(dirname "$0")/.."

size_mib=${1:-1024}
. bench/appliance_session.sh
bench_build "${@:2}"
work=$(mktemp -d)
bench_start_appliance "$work" --max-upload-mib $((size_mib + 16))
bench_login "$work"

# Sparse: takes no disk, but every byte is read and sent.
archive="$work/result-bench-host.tar.gz"
printf '\037\213' >"$archive"
truncate -s "${size_mib}M" "$archive"

python3 - "$work" "$build"/kvctl "$archive" "$size_mib" "$server" <<'PY'
import os, resource, subprocess, sys, time
import json
home, kvctl, archive, size_mib, server = sys.argv[1:6]
env = dict(os.environ, HOME=home)
# Reading a sparse file's holes the first time fills the page cache with
# zeroed pages: whoever reads it first pays that, so it is read once before
# either tool is timed.
with open(archive, "rb") as f:
    while f.read(1 << 20):
        pass
start = time.monotonic()
run = subprocess.run([kvctl, "discover", "upload", "--dirPath", archive, "--project", "bench"],
                     env=env, capture_output=True, text=True)
took = time.monotonic() - start
peak_mib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
ok = run.returncode == 0 and "uploaded successfully" in run.stderr
print(f"upload of {size_mib} MiB: {'ok' if ok else 'FAILED'} in {took:.1f} s, "
      f"kvctl peak memory {peak_mib:.1f} MiB (target < 64 MiB)")
if not ok:
    print(run.stderr[-2000:])
token = json.load(open(os.path.join(home, ".korvel", "config.json")))["token"]
stats = os.path.join(home, "curl.time")
start = time.monotonic()
peer = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", stats, "curl", "-sS", "-o", "/dev/null", "-w", "%{http_code}",
                       "-H", "token: " + token, "-H", "offlinediscovery: true", "-H", "kvostype: linux",
                       "-H", "wavename: bench", "-H", f"kv-content-length: {os.path.getsize(archive)}",
                       "-F", "file=@" + archive, server + "/api/v0/offline/discover/upload"],
                      capture_output=True, text=True)
peer_took = time.monotonic() - start
peer_mib = int(open(stats).read().split()[-1]) / 1024
print(f"curl: {peer_took:.1f} s, peak {peer_mib:.1f} MiB (HTTP {peer.stdout.strip() or peer.stderr.strip()})")
sys.exit(0 if ok and peak_mib < 64 else 1)
PY
