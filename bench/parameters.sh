#!/usr/bin/env bash
# Many parameters, as an unquoted "*" gives them: Kelvaro /Q and Orvantel
# true with N parameters against the same run without them, so that what is
# left is the time the parameters take. Target: N = 20,000 parameters take
# at most 0.1 s more than none.
# Usage: bench/parameters.sh   (DOSSUITE_BIN=<dir> picks the binaries, PARAMS=<n> the number
#                               of parameters, default 20000, BENCH_REPS=<n> the runs)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
need_programs Kelvaro Orvantel
run_dir=$bench_root/bench/work/parameters
fresh_run_dir=0
mkdir -p "$run_dir"
touch "$run_dir/a.txt"
count=${PARAMS:-20000}
words=$(seq "$count" | sed 's/.*/a.txt/' | tr '\n' ' ')
kelvaro=$(quote setsid "$bench_bin/Kelvaro" /Q)
orvantel=$(quote env "DOSHOST_DRIVES=C=$run_dir" setsid "$bench_bin/Orvantel" true)

echo "parameters benchmark: $count parameters, best of $reps runs, binaries in $bench_bin"
for pair in "Kelvaro /Q|$kelvaro" "Orvantel true|$orvantel"; do
  label=${pair%%|*}
  command=${pair#*|}
  mapfile -t times < <(best_each "$command $words" "$command")
  many=${times[0]} none=${times[1]}
  extra=$(awk -v a="$many" -v b="$none" 'BEGIN { printf "%.3f", a - b }')
  printf "  %-44s with %7ss without %7ss extra %6ss  target <= 0.1  %s\n" \
    "$label, $count parameters" "$many" "$none" "$extra" "$(verdict "$extra" 0.1 "<=")"
done
