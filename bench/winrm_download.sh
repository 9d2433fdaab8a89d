#!/usr/bin/env bash
# Windows offline discovery of one stand-in host whose result archive is
# SIZE_MIB (default 64) MiB, once with a 4 MiB result for comparison:
# throughput of the download and kvctl's peak memory for each.
# Usage: bench/winrm_download.sh [build-dir]   (needs build/kvctl and build/winrm-sim)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
size_mib=${SIZE_MIB:-64}
work=$(mktemp -d /tmp/kvctl-bench-XXXXXX)
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1
# The cached tool archive must exist; the host already has the tool, so it is not sent.
mkdir -p "$work/home/.korvel"
/usr/bin/python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1], "w").writestr("winkvtoolpy.exe", "MZ")' \
  "$work/home/.korvel/winkvtoolpy.zip"
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')

run() {  # $1 = result size in bytes
  mkdir -p "$work/root/Users/op/korvel" "$work/home" "$work/out"
  echo "MZ" > "$work/root/Users/op/korvel/winkvtoolpy.exe"
  rm -f "$work"/out/*
  WINRM_SIM_PASSWORD=bench-Pa55 "$build/winrm-sim" --root "$work/root" --port "$port" \
    --cert "$work/cert.pem" --key "$work/key.pem" --result-size "$1" >"$work/sim.log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 50); do grep -q listening "$work/sim.log" && break; sleep 0.1; done
  /usr/bin/time -f '%e %M' -o "$work/time" env HOME="$work/home" KV_WINRM_PORT="$port" KV_TLS_VERIFY=false \
    KV_OFFLINE_SECRET=bench-Pa55 "$build/kvctl" discover local --osType windows --node 127.0.0.1 \
    --userName op --out-dir "$work/out" >/dev/null 2>"$work/kvctl.log" || { cat "$work/kvctl.log"; exit 1; }
  kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=""
  read -r secs kib <"$work/time"
  got=$(stat -c %s "$work/out/result-winhost.zip")
  [ "$got" -eq "$1" ] || { echo "downloaded $got bytes, expected $1"; exit 1; }
  awk -v b="$1" -v s="$secs" -v k="$kib" \
    'BEGIN { printf "%8.1f MiB  %7.2f s  %7.1f MiB/s  peak RSS %6.1f MiB\n", b/1048576, s, (s>0 ? b/1048576/s : 0), k/1024 }'
}

run $((4 * 1024 * 1024))
run $((size_mib * 1024 * 1024))
