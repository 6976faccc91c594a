#!/usr/bin/env bash
# Runs every benchmark against the built programs and prints one table, each figure beside
# its baseline measured in the same run. --quick runs each once, small and short.
# The build directory is ./build unless LUMRICK_BUILD names another.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${LUMRICK_BUILD:-$here/../build}"

cpu=$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')
type=$(cat "$build/bench/build-type" 2>/dev/null)
echo "Build ${type:-unknown}; $cpu, $(nproc) cores; Linux $(uname -r)${1:+; $*}"
echo
echo "| Figure | Line | Driver | Measured | Baseline (same run) | Ratio | Goal |"
echo "|---|---|---|---|---|---|---|"
status=0
for b in echo typeahead idle display startup memory spy; do
  [ -x "$build/bench/bench_$b" ] || continue
  "$build/bench/bench_$b" "$@" || { echo "| bench_$b ended with status $? | | | | | | |"; status=1; }
done
exit $status
