#!/usr/bin/env bash
# vesk /S over a tree of many small files against grep -r -F -l, in one run:
#   100,000 files of 1-8 KB in 1,000 directories, pattern absent   (target: at most 1.5 x)
#   the same tree, 990 of its files holding the pattern once each   (target: at most 2.0 x)
#   growth: N = 100, 200, 400, 800 files with one occurrence each   (target: linear, the
#           time of 800 at most 2.5 x the time of 400)
# Usage: bench/vesk-tree.sh   (DOSSUITE_BIN=<dir> picks the binaries, TREE_FILES=<n> the
#                              files per directory, default 100, BENCH_REPS=<n> the runs, default 5)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
prepare_vesk_tree
files=$(find "$tree" -name '*.TXT' | wc -l)
dirs=$(find "$tree" -mindepth 1 -type d | wc -l)
find "$tree" -name '*.TXT' -exec cat {} + >/dev/null  # into the page cache

# vesk runs headless (setsid) in the run directory on C:, where it makes its
# extraction files; the tree is drive D:.
vesk_over() {  # pattern, host directory
  quote env "DOSHOST_DRIVES=C=/;D=$2" setsid -w "$vesk" "$1" 'D:\*.*' - /S
}

echo "vesk tree benchmark: $files files in $dirs directories, best of $reps, binary $vesk"
made=$(rm -rf "$run_dir" && mkdir -p "$run_dir" && cd "$run_dir" && eval "$(vesk_over PRESENTE "$tree")" >/dev/null </dev/null;
  ls | wc -l)
echo "  check: vesk made $made extraction files (990 expected), grep finds $(grep -r -F -l PRESENTE "$tree" | wc -l)"
rm -rf "$run_dir"

{ read -r v; read -r g; } < <(best_each "$(vesk_over ABSENTXYZ "$tree")" "$(quote grep -r -F -l ABSENTXYZ "$tree")")
report "absent, vs grep -r -F -l" "$v" "$g" 1.5 "<="
{ read -r v; read -r g; } < <(best_each "$(vesk_over PRESENTE "$tree")" "$(quote grep -r -F -l PRESENTE "$tree")")
report "990 occurrences, one per file, vs grep -r -F -l" "$v" "$g" 2.0 "<="

# Growth with the number of extractions: each file's occurrence probes the
# names from 001 upwards past those already made.
declare -A grow
line="  growth:"
for n in 100 200 400 800; do
  grow[$n]=$(best_each "$(vesk_over PRESENTE "$work/grow-$n")")
  line+=$(printf "  N=%d %ss" "$n" "${grow[$n]}")
done
rm -rf "$run_dir"
echo "$line"
r=$(ratio "${grow[800]}" "${grow[400]}")
printf "  %-52s ratio %5s  target <= 2.5 (linear 2, quadratic 4)  %s\n" "time of N=800 over N=400" "$r" \
  "$(verdict "$r" 2.5 "<=")"
