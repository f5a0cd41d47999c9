#!/usr/bin/env bash
# The Windows programs under Wine find each other over multicast DNS, in a network namespace of
# this test's own. Wine makes sockets in its server, so the server must run inside the namespace
# too: the test gives it a prefix of its own (a hard-linked copy of the build's, registry files
# copied) and ends it afterwards. Exit 77 (skipped) where no namespace can be made.
# Usage: wine_in_namespace.sh CLI.exe SIM.exe
set -euo pipefail
cli=$1 sim=$2
: "${WINEPREFIX:?not set: run this test through ctest --preset windows-cross}"

if [ "${ZF_IN_OWN_NETWORK:-}" != 1 ]; then
  if ! unshare -n true 2>/dev/null; then
    echo "skipped: cannot make a network namespace of its own (needs root)"
    exit 77
  fi
  command -v ip >/dev/null || { echo "skipped: ip (iproute2) is missing"; exit 77; }
  ZF_IN_OWN_NETWORK=1 exec unshare -n "$0" "$@"
fi

ip link set lo up multicast on
ip route add 224.0.0.0/4 dev lo
export ZELKORA_FLASH_MDNS_INTERFACES=lo

work=$(mktemp -d)
source_prefix=$WINEPREFIX
export WINEPREFIX=$work/prefix
cleanup() {
  [ -n "${sim_pid:-}" ] && kill "$sim_pid" 2>/dev/null
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp -al "$source_prefix" "$WINEPREFIX"
# What Wine writes back goes to files of the copy's own.
for file in "$WINEPREFIX"/*.reg "$WINEPREFIX"/.update-timestamp; do
  [ -e "$file" ] && cp --remove-destination "$source_prefix/${file##*/}" "$file"
done

wine "$sim" --bind 127.0.0.2 --name winsim --port 0 >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
  grep -q "multicast DNS: answering" "$work/sim.out" && break
  sleep 0.1
done
out=$(wine "$cli" --discover --timeout 2 | tr -d '\r')
echo "$out"
cat "$work/sim.out"
echo "$out" | grep -Eq '^winsim +winsim\.local +127\.0\.0\.2 +[0-9]+ +generic +no$'
