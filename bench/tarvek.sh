#!/usr/bin/env bash
# Tarvek over a tree of 2380 directories, running a trivial program found as a
# file (true, along PATH) in each, against find starting the same program once
# per directory. Target: Tarvek at most 1.2 x the time of find.
# Run from anywhere: bench/tarvek.sh   (DOSSUITE_BIN=dir uses another build's programs)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bin=${DOSSUITE_BIN:-$root/build/release/bin}
if [[ ! -x $bin/Tarvek ]]; then
  (cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release --target Tarvek doscmd)
  bin=$root/build/release/bin
fi
repeats=${REPEATS:-5}
work=$root/bench/work/tarvek
tree=$work/tree
true_program=$(command -v true)
case $true_program in /*) ;; *) true_program=/usr/bin/true ;; esac

# 1 + 13 + 169 + 2197 directories.
if [[ ! -d $tree/d12/d12/d12 ]]; then
  rm -rf "$tree"
  mkdir -p "$tree"
  (cd "$tree" && for a in $(seq 0 12); do for b in $(seq 0 12); do for c in $(seq 0 12); do
    echo "d$a/d$b/d$c"
  done; done; done | xargs mkdir -p)
fi
dirs=$(find "$tree" -type d | wc -l)

# Milliseconds one run of the command takes.
time_ms() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

# The best and the median of the runs, in milliseconds.
summarise() {
  sort -n | awk '{ v[NR] = $1 } END { printf "%d %d\n", v[1], v[int((NR + 1) / 2)] }'
}

run_tarvek() { (cd "$tree" && setsid -w "$bin/Tarvek" true); }
run_find() { find "$tree" -type d -execdir "$true_program" {} \;; }

# Both once before timing, and a check that Tarvek visited every directory.
count=$(cd "$tree" && setsid -w "$bin/Tarvek" true | tr -d '\r' | awk '/DIRETTORI USATI/ { print $1 }')
if [[ $count != "$dirs" ]]; then
  echo "Tarvek counted ${count:-nothing}, the tree has $dirs directories" >&2
  exit 1
fi
run_find >/dev/null

tarvek_times=$(for _ in $(seq "$repeats"); do time_ms run_tarvek; done | summarise)
find_times=$(for _ in $(seq "$repeats"); do time_ms run_find; done | summarise)
read -r tarvek_best tarvek_median <<<"$tarvek_times"
read -r find_best find_median <<<"$find_times"

echo "tree: $dirs directories, program: $true_program, $repeats runs each"
printf '%-8s best %6d ms   median %6d ms\n' Tarvek "$tarvek_best" "$tarvek_median" find "$find_best" "$find_median"
awk -v t="$tarvek_median" -v f="$find_median" 'BEGIN {
  r = (f > 0) ? t / f : 0
  printf "ratio (median): %.2f x find   target: at most 1.20 x   %s\n", r, (r <= 1.2 ? "met" : "NOT met")
}'
