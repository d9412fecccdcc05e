# Helpers shared by the benchmarks (sourced, not run). Each comparison
# takes turns only with its own reference: the commands of one best_each
# call alternate, run after run, so that a change in the machine's load
# cannot tilt their ratio.

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_bin=${DOSSUITE_BIN:-$bench_root/build/release/bin}

# Builds the release preset when one of the named programs is missing.
need_programs() {
  local p
  for p in "$@"; do
    if [[ ! -x $bench_bin/$p ]]; then
      echo "building the release preset..."
      (cd "$bench_root" && cmake --preset release >/dev/null && cmake --build --preset release >/dev/null)
      bench_bin=$bench_root/build/release/bin
      return
    fi
  done
}

now_ns() { date +%s%N; }

# A command as one string for best_each, every word quoted.
quote() { printf '%q ' "$@"; }

# One timed run of a command string, in nanoseconds, in directory $run_dir
# (made afresh when $fresh_run_dir is 1), output into /dev/null.
run_dir=${run_dir:-}
fresh_run_dir=${fresh_run_dir:-1}
time_once() {
  if [[ $fresh_run_dir == 1 ]]; then rm -rf "$run_dir" && mkdir -p "$run_dir"; fi
  local t0 t1
  t0=$(now_ns)
  (cd "$run_dir" && eval "$1") >/dev/null 2>&1 </dev/null
  t1=$(now_ns)
  echo $((t1 - t0))
}

# Best of $reps runs of each command string, in seconds, one line each.
reps=${BENCH_REPS:-5}
best_each() {
  local -a best_ns=()
  local i c ns
  for ((i = 0; i < reps; i++)); do
    for ((c = 1; c <= $#; c++)); do
      ns=$(time_once "${!c}")
      if [[ -z ${best_ns[c]:-} || $ns -lt ${best_ns[c]} ]]; then best_ns[c]=$ns; fi
    done
  done
  for ((c = 1; c <= $#; c++)); do awk -v ns="${best_ns[c]}" 'BEGIN { printf "%.3f\n", ns / 1e9 }'; done
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }'; }
verdict() { awk -v r="$1" -v t="$2" -v op="$3" 'BEGIN { ok = (op == "<") ? (r < t) : (r <= t); print ok ? "ok" : "MISSED" }'; }

# One result line: label, our seconds, the peer's seconds, target, "<" or "<=".
report() {
  local r
  r=$(ratio "$2" "$3")
  printf "  %-52s ours %7ss  peer %7ss  ratio %5s  target %s %s  %s\n" "$1" "$2" "$3" "$r" "$5" "$4" \
    "$(verdict "$r" "$4" "$5")"
}

# Median of $reps runs of each command string, in seconds, one line each;
# the commands alternate as in best_each. The median, not the best, where a
# run's cost varies by more than noise (a cold cache, a shared machine).
median_each() {
  local -a times=()
  local i c
  for ((i = 0; i < reps; i++)); do
    for ((c = 1; c <= $#; c++)); do
      [[ -n ${before_each_run:-} ]] && eval "$before_each_run"
      times[c]+="$(time_once "${!c}") "
    done
  done
  for ((c = 1; c <= $#; c++)); do
    tr ' ' '\n' <<<"${times[c]}" | grep . | sort -n | awk '{ t[NR] = $1 } END {
      m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; printf "%.3f\n", m / 1e9 }'
  done
}

# Fixtures, made once: 10 directories of 100 directories each, every one
# holding $per_dir text files; the first file of the first 990 of them
# holds PRESENTE once. Beside it, grow-N: N files with one occurrence each.
make_vesk_tree() {  # tree directory, files per directory, work directory
  local tree=$1 per_dir=$2 work=$3
  [[ -f $tree/.complete ]] && return
  echo "making the tree in $tree ..."
  rm -rf "$tree"
  python3 - "$tree" "$per_dir" "$work" <<'EOF'
import os, random, sys
tree, per_dir, work = sys.argv[1], int(sys.argv[2]), sys.argv[3]
random.seed(7)
words = ("il la di che e un per non una sono mi si ho lo ma ha le con ti se da cosa io questo bene "
         "tutto anche stato sei qui lei era mio fatto come fare dove sempre niente fuori prima dopo "
         "lettera archivio conto fattura cliente ordine pagina riga nota elenco data somma totale").split()
def text(size):
    out, n = [], 0
    while n < size:
        line = " ".join(random.choice(words) for _ in range(random.randint(4, 14))).capitalize() + ".\n"
        out.append(line); n += len(line)
    return "".join(out)[:size].encode()
leaf = 0
for a in range(10):
    for b in range(100):
        d = os.path.join(tree, "A%d" % a, "B%02d" % b)
        os.makedirs(d)
        for f in range(per_dir):
            body = text(random.randint(1024, 8192))
            if f == 0 and leaf < 990:
                cut = len(body) // 2
                body = body[:cut] + b" PRESENTE " + body[cut:]
            with open(os.path.join(d, "F%03d.TXT" % f), "wb") as out:
                out.write(body)
        leaf += 1
for n in (100, 200, 400, 800):
    d = os.path.join(work, "grow-%d" % n)
    if os.path.isdir(d):
        continue
    os.makedirs(d)
    for f in range(n):
        body = text(2048)
        with open(os.path.join(d, "G%04d.TXT" % f), "wb") as out:
            out.write(body[:1000] + b" PRESENTE " + body[1000:])
EOF
  touch "$tree/.complete"
}

# The vesk tree benchmarks' set-up: vesk, the tree of TREE_FILES files a
# directory (default 100) made once, and a run directory beside it; sets
# vesk, per_dir, work, tree and run_dir.
prepare_vesk_tree() {
  need_programs vesk
  vesk=$bench_bin/vesk
  per_dir=${TREE_FILES:-100}
  work=$bench_root/bench/work/vesk-tree
  tree=$work/tree-$per_dir
  run_dir=$work/run
  mkdir -p "$work"
  make_vesk_tree "$tree" "$per_dir" "$work"
}
