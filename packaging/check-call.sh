#!/usr/bin/env bash
# Runs one whole remote call through an installed lumgate, from a copy of the installed
# sample node: the caller on the door's standard input and output (a pipe each way), its
# drop file a DOOR.SYS naming COM1 at 38400. The caller writes a quote, saves it and leaves;
# the door must end with code 0, having stored the quote and published the display file.
#   check-call.sh BINDIR SAMPLE_NODE_DIR
set -euo pipefail
bindir=$(cd "$1" && pwd)
sample=$(cd "$2" && pwd)
[ -x "$bindir/lumgate" ] || { echo "check-call: no lumgate in $bindir" >&2; exit 1; }
[ -f "$sample/door.cfg" ] || { echo "check-call: no door.cfg in $sample" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
node=$scratch/node
cp -r "$sample" "$node"
chmod -R u+w "$node"
# The sample door.cfg names the drop-file directory C:\BBS\NODE1; C: is the scratch node.
mkdir -p "$node/bbs/node1"
{
  printf 'COM1:\r\n38400\r\n\r\n1\r\n'
  for i in $(seq 5 9); do printf '\r\n'; done
  printf 'Ann Example\r\n'
  for i in $(seq 11 18); do printf '\r\n'; done
  printf '60\r\nGR\r\n'
  for i in $(seq 21 36); do printf 'Ann\r\n'; done
} >"$node/bbs/node1/DOOR.SYS"

out=$scratch/received
: >"$out"
# Waits until the caller has received TEXT COUNT times (default once), up to 15 seconds.
wait_for() {
  local text=$1 count=${2:-1}
  for _ in $(seq 150); do
    [ "$(grep -aoF -- "$text" "$out" | wc -l)" -ge "$count" ] && return 0
    sleep 0.1
  done
  echo "check-call: the caller never received '$text' ($count)" >&2
  return 1
}
caller() {
  wait_for "Your Choice: " || return 1; printf 'c'
  wait_for "Your choice : " || return 1; printf 'd'
  wait_for "Press enter alone to quit. " || return 1; sleep 0.3; printf 'Hello from the package\r'
  wait_for "Hello from the package" || return 1; sleep 0.3; printf '\r'
  wait_for "Save this message? (Y/N) " || return 1; printf 'y'
  wait_for "Press enter to continue." || return 1; printf '\r'
  wait_for "Your Choice: " 2 || return 1; printf 'q'
  # The line stays open until the door has said goodbye, so the end is not a hang-up.
  wait_for "Thank you for calling." || return 1
}

status=0
(cd "$node" && caller | env -i PATH=/usr/bin:/bin HOME="$scratch" TZ=UTC PC_CONSOLE=none \
  PC_DRIVE_C="$node" timeout 60 "$bindir/lumgate" door.cfg >"$out" 2>"$scratch/errors") || status=$?
fail() {
  echo "check-call: $1" >&2
  echo "--- received:" >&2; cat -v "$out" | tail -n 20 >&2
  echo "--- standard error:" >&2; cat "$scratch/errors" >&2
  exit 1
}
[ "$status" -eq 0 ] || fail "lumgate ended with status $status"
grep -aq "Hello from the package" "$node/message.dat" || fail "message.dat does not hold the quote"
grep -aq "Hello from the package" "$node/HELLO4.BBS" || fail "the display file was not published"
echo "check-call: $bindir/lumgate ran a remote call from $sample"
