# Sourced by the whole-process benchmarks: the build to measure, a stand-in
# appliance on loopback, and a logged-in HOME.
#   bench_build [build dir]                 sets $build (builds build/ when none is given)
#   bench_start_appliance WORK [sim args]   sets $server and $password; stopped on exit
#   bench_login HOME                        logs HOME's kvctl in to $server

bench_build() {
  # A build dir given as an argument is used as it is (scripts/bench built it).
  if [ $# -ge 1 ]; then
    build=$1
  else
    build=build
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build -j2 --target kvctl appliance-sim >/dev/null
  fi
}

bench_start_appliance() {
  bench_work=$1
  shift
  password=$(head -c 12 /dev/urandom | base64 | tr -d '/+=')
  SIM_PASSWORD="$password" "$build"/appliance-sim --port 0 "$@" >"$bench_work/sim.log" 2>&1 &
  bench_sim_pid=$!
  trap 'kill "$bench_sim_pid" 2>/dev/null || true; wait "$bench_sim_pid" 2>/dev/null || true; rm -rf "$bench_work"' EXIT
  for _ in $(seq 100); do
    grep -q 'listening on' "$bench_work/sim.log" && break
    sleep 0.1
  done
  server=$(sed -n 's/.*listening on //p' "$bench_work/sim.log")
  [ -n "$server" ] || { echo "the stand-in appliance did not start:"; cat "$bench_work/sim.log"; exit 1; }
}

bench_login() {
  mkdir -p "$1"
  HOME="$1" KV_PASSWORD="$password" "$build"/kvctl login --username admin@korvel.local --server "$server" >/dev/null 2>&1
}
