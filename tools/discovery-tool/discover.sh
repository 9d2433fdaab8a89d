#!/bin/sh
# Stand-in discovery tool: gathers a few host facts into a small result
# archive and announces it with the marker line the client looks for.
# A file "stand-in.mode" next to this script changes what it does:
#   nomarker    runs but announces nothing
#   twomarkers  writes and announces two archives
#   lostresult  announces an archive it never wrote
#   dotname     writes and announces .bashrc instead of a result archive
#   escname     announces a result name holding a terminal escape sequence
#   endless     prints without end
#   endlesserr  prints without end on standard error
#   stall       says nothing for 20 seconds, then works as normal
#   bigresult   announces a 256 MiB archive (slow enough to interrupt a copy)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" != 0 ]; then
  echo "discover.sh: must be run as root" >&2
  exit 1
fi
mode=normal
[ -f "$here/stand-in.mode" ] && mode=$(cat "$here/stand-in.mode")

host=$(hostname 2>/dev/null || echo unknown)
stamp=$(date +%Y%m%d%H%M%S)
out="$here/results"
mkdir -p "$out"
facts=$(mktemp -d)
trap 'rm -rf "$facts"' EXIT
{
  echo "host=$host"
  echo "collected=$stamp"
  echo "kernel=$(uname -sr)"
} >"$facts/host-facts.txt"

echo "Collecting host facts on $host ..."
[ "$mode" = endless ] && exec yes "Collecting host facts on $host ..."
[ "$mode" = endlesserr ] && exec yes "warning: slow disk on $host" >&2
[ "$mode" = stall ] && sleep 20
write_result() {
  tar -czf "$out/$1" -C "$facts" host-facts.txt
}
case "$mode" in
  nomarker)
    echo "Discovery finished; nothing to report"
    ;;
  lostresult)
    echo "Discover data generated at $out/result-$host-$stamp-lost.tar.gz"
    ;;
  dotname)
    write_result ".bashrc"
    echo "Discover data generated at $out/.bashrc"
    ;;
  escname)
    name=$(printf 'result-\033]0;owned\007.tar.gz')
    write_result "$name"
    echo "Discover data generated at $out/$name"
    ;;
  bigresult)
    truncate -s 256M "$out/result-$host-$stamp.tar.gz"
    echo "Discover data generated at $out/result-$host-$stamp.tar.gz"
    ;;
  twomarkers)
    write_result "result-$host-$stamp-1.tar.gz"
    echo "Discover data generated at $out/result-$host-$stamp-1.tar.gz"
    write_result "result-$host-$stamp-2.tar.gz"
    echo "Discover data generated at $out/result-$host-$stamp-2.tar.gz"
    ;;
  *)
    write_result "result-$host-$stamp.tar.gz"
    echo "Discover data generated at $out/result-$host-$stamp.tar.gz"
    ;;
esac
