#!/usr/bin/env bash
# Tarvek against find -execdir, in one run:
#   a tree of 2380 directories (13 x 13 x 13), running true       (target: at most 1.2 x)
#   a 30-level tree of 2010 directories, running PROBE (a copy of true found
#   along PATH)                                                     (target: at most 1.2 x)
#   system calls per directory, Tarvek PROBE over 2000 directories at depth 1
#   and over 2000 at depth 30, children included (strace -c -f)    (target: within 2)
#   through the interpreter: Tarvek echo hi against
#   find -execdir sh -c 'echo hi' over 300 directories             (target: at most 1.5 x)
# Usage: bench/tarvek.sh   (DOSSUITE_BIN=<dir> picks the binaries, BENCH_REPS=<n> the runs,
#                           default 5, INTERP_DIRS=<n> the directories of the interpreter case)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
need_programs Tarvek doscmd
tarvek=$bench_bin/Tarvek
work=$bench_root/bench/work/tarvek
run_dir=$work
fresh_run_dir=0
interp_dirs=${INTERP_DIRS:-300}
mkdir -p "$work/bin"

true_program=$(command -v true)
case $true_program in /*) ;; *) true_program=/usr/bin/true ;; esac
probe=$work/bin/PROBE
[[ -x $probe ]] || cp "$true_program" "$probe"

# Trees, made once. wide: 1 + 13 + 169 + 2197 directories. deep: 67 chains
# of 30 levels. flat: 2000 directories at depth 1. leaf30: a chain of 29
# levels holding 2000 directories at depth 30. interp: chains of 30 levels.
make_tree() {  # name, then the directories to make, one a line, on stdin
  local dir=$work/$1
  if [[ ! -f $dir.complete ]]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    (cd "$dir" && xargs mkdir -p)
    touch "$dir.complete"
  else
    cat >/dev/null
  fi
}
chain() { local s="" i; for ((i = 0; i < $1; i++)); do s+="/d"; done; echo "${s#/}"; }
for a in $(seq 0 12); do for b in $(seq 0 12); do for c in $(seq 0 12); do echo "d$a/d$b/d$c"; done; done; done |
  make_tree wide
for c in $(seq -w 0 66); do echo "c$c/$(chain 29)"; done | make_tree deep
for n in $(seq -w 0 1999); do echo "n$n"; done | make_tree flat
for n in $(seq -w 0 1999); do echo "$(chain 29)/n$n"; done | make_tree leaf30
for c in $(seq -w 0 $((interp_dirs / 30 - 1))); do echo "c$c/$(chain 29)"; done | make_tree "interp-$interp_dirs"

# Tarvek runs headless (setsid) in the tree, which is drive D: (short DOS
# paths even 30 levels down); PROBE is found along PATH on drive C:.
tarvek_cmd() {  # tree, command words: Tarvek as started in the tree
  local tree=$work/$1
  shift
  quote env "DOSHOST_DRIVES=C=/;D=$tree" "PATH=$work/bin:$PATH" setsid -w "$tarvek" "$@"
}
tarvek_in() {  # tree, command words
  printf '%s&& %s' "$(quote cd "$work/$1")" "$(tarvek_cmd "$@")"
}
find_in() {  # tree, command words
  local tree=$work/$1
  shift
  quote find "$tree" -type d -execdir "$@" {} \;
}
dirs_of() { find "$work/$1" -type d | wc -l; }

# A check that Tarvek visits every directory.
for tree in wide deep; do
  count=$(eval "$(tarvek_in $tree PROBE)" </dev/null | tr -d '\r' | awk '/DIRETTORI USATI/ { print $1 }')
  if [[ $count != "$(dirs_of $tree)" ]]; then
    echo "Tarvek counted ${count:-nothing} in $tree, which has $(dirs_of $tree) directories" >&2
    exit 1
  fi
done

echo "Tarvek benchmark: best of $reps, binary $tarvek"
{ read -r t; read -r f; } < <(best_each "$(tarvek_in wide true)" "$(find_in wide "$true_program")")
report "$(dirs_of wide) directories (13 x 13 x 13), true, vs find -execdir" "$t" "$f" 1.2 "<="
{ read -r t; read -r f; } < <(best_each "$(tarvek_in deep PROBE)" "$(find_in deep "$probe")")
report "$(dirs_of deep) directories, 30 levels, PROBE, vs find -execdir" "$t" "$f" 1.2 "<="

if command -v strace >/dev/null; then
  calls_per_dir() {  # tree
    (cd "$work/$1" && eval "strace -c -f -o $work/strace.out $(tarvek_cmd "$1" PROBE)") >/dev/null 2>&1 </dev/null
    awk -v d="$(dirs_of "$1")" '$NF == "total" { printf "%.1f", $4 / d }' "$work/strace.out"
  }
  c1=$(calls_per_dir flat)
  c30=$(calls_per_dir leaf30)
  diff=$(awk -v a="$c1" -v b="$c30" 'BEGIN { d = b - a; printf "%.1f", d < 0 ? -d : d }')
  printf "  %-52s depth 1 %6s  depth 30 %6s  difference %5s  target <= 2  %s\n" \
    "system calls per directory, children included" "$c1" "$c30" "$diff" "$(verdict "$diff" 2 "<=")"
else
  echo "  system calls per directory: strace is not installed (apt-get install strace), not measured"
fi

{ read -r t; read -r f; } < <(best_each "$(tarvek_in "interp-$interp_dirs" echo hi)" \
  "$(find_in "interp-$interp_dirs" sh -c 'echo hi')")
report "$(dirs_of "interp-$interp_dirs") directories, echo hi, vs find -execdir sh -c" "$t" "$f" 1.5 "<="
