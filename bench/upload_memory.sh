#!/usr/bin/env bash
# Peak memory of `kvctl discover upload` sending a large sparse result
# archive (default 1 GiB) to the stand-in appliance; the target is a peak
# under 64 MiB whatever the archive size. A benchmark, not a test:
#   bench/upload_memory.sh [size in MiB]
set -euo pipefail
cd "$(dirname "$0")/.."

size_mib=${1:-1024}
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2 --target kvctl appliance-sim >/dev/null

work=$(mktemp -d)
password=$(head -c 12 /dev/urandom | base64 | tr -d '/+=')
SIM_PASSWORD="$password" build/appliance-sim --port 0 --max-upload-mib $((size_mib + 16)) >"$work/sim.log" 2>&1 &
sim_pid=$!
cleanup() { kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
for _ in $(seq 50); do
  grep -q 'listening on' "$work/sim.log" && break
  sleep 0.1
done
server=$(sed -n 's/.*listening on //p' "$work/sim.log")
[ -n "$server" ] || { echo "the stand-in appliance did not start:"; cat "$work/sim.log"; exit 1; }
HOME="$work" KV_PASSWORD="$password" build/kvctl login --username admin@korvel.local --server "$server" >/dev/null 2>&1

# Sparse: takes no disk, but every byte is read and sent.
archive="$work/result-bench-host.tar.gz"
printf '\037\213' >"$archive"
truncate -s "${size_mib}M" "$archive"

python3 - "$work" build/kvctl "$archive" "$size_mib" <<'PY'
import os, resource, subprocess, sys, time
home, kvctl, archive, size_mib = sys.argv[1:5]
env = dict(os.environ, HOME=home)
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
sys.exit(0 if ok and peak_mib < 64 else 1)
PY
