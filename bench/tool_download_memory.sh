#!/usr/bin/env bash
# Peak memory of `kvctl discover local` downloading a large discovery tool
# archive (default 300 MiB) from the stand-in appliance into its cache; the
# target is a flat peak under 32 MiB whatever the archive size. curl fetches
# the same route as the peer. A benchmark, not a test:
#   bench/tool_download_memory.sh [size in MiB] [build dir, default build]
set -euo pipefail
cd "$(dirname "$0")/.."

size_mib=${1:-300}
. bench/appliance_session.sh
bench_build "${@:2}"

work=$(mktemp -d)
# A real tool archive (it is read through before it is cached): incompressible
# content, stored with the fastest compression.
mkdir -p "$work/pack/tools" "$work/tooldir"
head -c "$((size_mib * 1048576))" /dev/urandom >"$work/pack/tools/payload.bin"
printf '#!/bin/sh\n' >"$work/pack/tools/discover.sh"
tar -C "$work/pack" -cf - tools | gzip -1 >"$work/tooldir/tools.tar.gz"
rm -rf "$work/pack"

bench_start_appliance "$work" --tool-dir "$work/tooldir"
bench_login "$work/home"

python3 - "$work" "$build"/kvctl "$size_mib" "$server" <<'PY'
import json, os, resource, socket, subprocess, sys, time
work, kvctl, size_mib, server = sys.argv[1:5]
home = os.path.join(work, "home")
s = socket.socket(); s.bind(("127.0.0.1", 0)); port = s.getsockname()[1]; s.close()
start = time.monotonic()
# The host is unreachable: the run ends after the tool is cached.
run = subprocess.run([kvctl, "discover", "local", "--osType", "linux", "--node", f"127.0.0.1:{port}",
                      "--userName", "bench", "--password", "x"], env=dict(os.environ, HOME=home),
                     capture_output=True, text=True)
took = time.monotonic() - start
peak_mib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
cached = os.path.join(home, ".korvel", "tools.tar.gz")
want = os.path.getsize(os.path.join(work, "tooldir", "tools.tar.gz"))
ok = os.path.exists(cached) and os.path.getsize(cached) == want
print(f"tool download of {want / 1048576:.0f} MiB: {'ok' if ok else 'FAILED'} in {took:.1f} s, "
      f"kvctl peak memory {peak_mib:.1f} MiB (target < 32 MiB)")
if not ok:
    print(run.stderr[-2000:])
token = json.load(open(os.path.join(home, ".korvel", "config.json")))["token"]
stats = os.path.join(work, "curl.time")
start = time.monotonic()
subprocess.run(["/usr/bin/time", "-f", "%M", "-o", stats, "curl", "-sS", "-o", os.path.join(work, "curl.out"),
                "-H", "token: " + token, "-H", "kvostype: linux", server + "/api/v0/user/kvtool/download"], check=True)
peer_took = time.monotonic() - start
peer_mib = int(open(stats).read().split()[-1]) / 1024
print(f"curl: {peer_took:.1f} s, peak {peer_mib:.1f} MiB")
sys.exit(0 if ok and peak_mib < 32 else 1)
PY
