#!/usr/bin/env bash
# Kelvaro /V over a directory of 1,000,000 files against ls -l of the same
# directory, both into /dev/null, in the same run, taking turns; then the
# peak memory of each, and Kelvaro's bytes per file (its peak over the
# directory less its peak in an empty one, per file). Targets: Kelvaro at
# most 0.5 x the time of ls -l, and at most 40 bytes per file.
# Run from anywhere: bench/kelvaro.sh   (DOSSUITE_BIN=dir uses another build's programs,
# FILES=n another directory size, REPEATS=n another number of runs)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bin=${DOSSUITE_BIN:-$root/build/release/bin}
if [[ ! -x $bin/Kelvaro ]]; then
  (cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release --target Kelvaro)
  bin=$root/build/release/bin
fi
kelvaro=$(cd "$bin" && pwd)/Kelvaro
repeats=${REPEATS:-7}
files=${FILES:-1000000}
work=$root/bench/work/kelvaro
dir=$work/files-$files

# Files of varied small sizes (0 to 4999 bytes), made once and kept; sparse,
# as only their sizes are read.
if [[ ! -f $dir/.complete ]]; then
  rm -rf "$dir"
  mkdir -p "$dir"
  python3 - "$dir" "$files" <<'PY'
import os, sys
d, n = sys.argv[1], int(sys.argv[2])
for i in range(n):
    with open(os.path.join(d, "file-%06d.dat" % i), "wb") as f:
        f.truncate((i * 7919) % 5000)
PY
  touch "$dir/.complete"
fi
expected_bytes=$(python3 -c "print(sum((i * 7919) % 5000 for i in range($files)))")

# Kelvaro runs headless (setsid), its output streamed to standard output;
# ls in the C locale, its fastest.
run_kelvaro() { (cd "$dir" && setsid -w "$kelvaro" /V >/dev/null </dev/null); }
run_ls() { LC_ALL=C ls -l "$dir" >/dev/null; }

# Milliseconds one run of the command takes.
time_ms() {
  local start end
  start=$(date +%s%N)
  "$@"
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

# The best and the median of the runs, in milliseconds.
summarise() {
  sort -n | awk '{ v[NR] = $1 } END { printf "%d %d\n", v[1], v[int((NR + 1) / 2)] }'
}

# A check of the result first (the dot file .complete counts as a hidden file).
total=$(cd "$dir" && setsid -w "$kelvaro" /Q </dev/null | tr -d '\r' | awk '/^Totale:/ { print $2, $4 }' | tr -d .)
if [[ $total != "$((files + 1)) $expected_bytes" ]]; then
  echo "Kelvaro gave '${total:-nothing}', expected $((files + 1)) files and $expected_bytes bytes" >&2
  exit 1
fi
run_ls

# Alternating runs, so that both meet the same state of the caches.
kelvaro_list=""
ls_list=""
for _ in $(seq "$repeats"); do
  kelvaro_list+="$(time_ms run_kelvaro)"$'\n'
  ls_list+="$(time_ms run_ls)"$'\n'
done
read -r kelvaro_best kelvaro_median <<<"$(printf '%s' "$kelvaro_list" | summarise)"
read -r ls_best ls_median <<<"$(printf '%s' "$ls_list" | summarise)"

# Peak resident memory in KiB, the largest of three runs each.
peak_kib() {
  local peak=0 value
  for _ in 1 2 3; do
    value=$("$@")
    ((value > peak)) && peak=$value
  done
  echo "$peak"
}
kelvaro_peak_once() {
  (cd "$dir" && setsid -w /usr/bin/time -o "$work/peak" -f %M "$kelvaro" /V >/dev/null </dev/null)
  cat "$work/peak"
}
ls_peak_once() {
  LC_ALL=C /usr/bin/time -o "$work/peak" -f %M ls -l "$dir" >/dev/null
  cat "$work/peak"
}
kelvaro_peak=$(peak_kib kelvaro_peak_once)
ls_peak=$(peak_kib ls_peak_once)
mkdir -p "$work/empty"
kelvaro_base=$(cd "$work/empty" && setsid -w /usr/bin/time -o "$work/peak" -f %M "$kelvaro" /V >/dev/null </dev/null &&
  cat "$work/peak")

echo "directory: $files files, $repeats runs each, output into /dev/null"
printf '%-8s best %6d ms   median %6d ms   peak %7d KiB\n' \
  Kelvaro "$kelvaro_best" "$kelvaro_median" "$kelvaro_peak" "ls -l" "$ls_best" "$ls_median" "$ls_peak"
awk -v k="$kelvaro_median" -v l="$ls_median" -v km="$kelvaro_peak" -v lm="$ls_peak" -v kb="$kelvaro_base" \
  -v n="$files" 'BEGIN {
  r = (l > 0) ? k / l : 0
  m = (lm > 0) ? km / lm : 0
  b = (km - kb) * 1024 / (n + 1)
  printf "time ratio (median):  %.2f x ls -l   target: at most 0.50 x   %s\n", r, (r <= 0.5 ? "met" : "NOT met")
  printf "bytes per file:       %.1f (peak %d KiB, %d KiB in an empty directory)   target: at most 40   %s\n", b, km, kb, (b <= 40 ? "met" : "NOT met")
  printf "memory ratio (peak):  %.2f x ls -l   (no target)\n", m
}'
