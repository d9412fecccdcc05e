#!/usr/bin/env bash
# vesk /S against ripgrep (its default threads) over the tree of vesk-tree.sh,
# 100,000 files of 1-8 KB in 1,000 directories, in one run:
#   pattern absent, warm cache                       (target: at most 1.0 x rg)
#   the same, cold cache (page cache dropped before each run; needs root)
#                                                    (target: at most 1.0 x rg)
#   the same, both pinned to 2 cores (taskset -c 0,1), warm (target: at most 1.0 x rg)
#   990 files holding the pattern once (990 extraction files), warm
#                                                    (target: at most 1.2 x the absent case;
#                                                    beside it the floor: the absent case plus the
#                                                    same 990 files made with no search)
# ugrep, rg -j1 and grep -r are timed beside them, without a target.
# Usage: bench/vesk-peers.sh   (DOSSUITE_BIN=<dir> picks the binaries, TREE_FILES=<n> the
#                               files per directory, default 100, BENCH_REPS=<n> the runs,
#                               default 5, COLD=0 leaves out the cold runs)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
prepare_vesk_tree
for tool in rg ugrep; do
  command -v $tool >/dev/null || { echo "$tool is missing: scripts/setup.sh installs it" >&2; exit 1; }
done
files=$(find "$tree" -name '*.TXT' | wc -l)
find "$tree" -name '*.TXT' -exec cat {} + >/dev/null  # into the page cache

# vesk runs headless in the run directory on C:, where it makes its
# extraction files; the tree is drive D:. rg is told to search what vesk
# searches: the tree lies in an ignored folder, and vesk takes hidden files.
vesk_over() { quote env "DOSHOST_DRIVES=C=/;D=$tree" setsid -w "$vesk" "$1" 'D:\*.*' - /S; }
rg_over() { quote rg --no-ignore --hidden -l -F "$@" "$tree"; }
ugrep_over() { quote ugrep -r -l -F "$1" "$tree"; }

echo "vesk against ripgrep: $files files, median of $reps, binary $vesk"
{ read -r v; read -r r; read -r u; read -r r1; read -r g; } < <(median_each "$(vesk_over ABSENTXYZ)" \
  "$(rg_over ABSENTXYZ)" "$(ugrep_over ABSENTXYZ)" "$(rg_over -j1 ABSENTXYZ)" "$(quote grep -r -F -l ABSENTXYZ "$tree")")
report "absent, warm, vs rg" "$v" "$r" 1.0 "<="
printf "  %-52s ugrep %ss (%s x), rg -j1 %ss (%s x), grep -r %ss (%s x)\n" "  beside it:" "$u" "$(ratio "$v" "$u")" \
  "$r1" "$(ratio "$v" "$r1")" "$g" "$(ratio "$v" "$g")"

if [[ ${COLD:-1} == 1 ]]; then
  if [[ $(id -u) -eq 0 && -w /proc/sys/vm/drop_caches ]]; then
    before_each_run='sync; echo 3 >/proc/sys/vm/drop_caches'
    { read -r v; read -r r; read -r u; } < <(median_each "$(vesk_over ABSENTXYZ)" "$(rg_over ABSENTXYZ)" \
      "$(ugrep_over ABSENTXYZ)")
    before_each_run=
    report "absent, cold cache, vs rg" "$v" "$r" 1.0 "<="
    printf "  %-52s ugrep %ss (%s x)\n" "  beside it:" "$u" "$(ratio "$v" "$u")"
    find "$tree" -name '*.TXT' -exec cat {} + >/dev/null
  else
    echo "  cold cache: not measured, the page cache can be dropped only by root (/proc/sys/vm/drop_caches)"
  fi
fi

pin="taskset -c 0,1 "
{ read -r v; read -r r; } < <(median_each "$pin$(vesk_over ABSENTXYZ)" "$pin$(rg_over ABSENTXYZ)")
report "absent, both pinned to 2 cores, vs rg" "$v" "$r" 1.0 "<="

{ read -r p; read -r a; } < <(median_each "$(vesk_over PRESENTE)" "$(vesk_over ABSENTXYZ)")
report "990 occurrences vs the absent case" "$p" "$a" 1.2 "<="
# Its floor: the 990 extraction files made, written once and closed with
# no search at all (make_files cuts their bytes into as many files, in the
# same run directory), on top of the absent walk.
time_once "$(vesk_over PRESENTE)" >/dev/null
cat "$run_dir"/ESTIRPAT.* >"$work/extracts-990"
${CXX:-c++} -O2 -std=c++20 -o "$work/make_files" "$bench_root/bench/make_files.cpp"
{ read -r s; } < <(median_each "$(quote "$work/make_files" "$work/extracts-990" 990 ESTIRPAT)")
floor=$(awk -v a="$a" -v s="$s" 'BEGIN { printf "%.3f", a + s }')
printf "  %-52s %ss (the files alone %ss): %s x the absent case\n" "  floor: the absent case and the files' host calls" \
  "$floor" "$s" "$(ratio "$floor" "$a")"
rm -rf "$run_dir"
