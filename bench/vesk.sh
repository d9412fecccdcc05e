#!/usr/bin/env bash
# vesk on a large file against the standard tools, in one run:
#   no occurrence, ordinary text, patterns of 3 letters and more:
#                       vesk  vs  grep -c -F          (target: at most 1.0 x)
#   hostile text, lines of 1023 A, patterns AAB and AAAAAAAAAB (never found):
#                       vesk  vs  grep -c -F          (target: at most 3.0 x)
#   ~900 occurrences:   vesk  vs  csplit at each line (target: below 1.0 x)
#                       vesk  vs  split -n 900        (target: at most 1.0 x)
#                       vesk  vs  cat FILE > COPY     (target: at most 1.75 x)
#   for reference only: dd bs=128K vs cat
#   peak memory of vesk (target: under 8 MiB, whatever the file size)
# Usage: bench/vesk.sh            (from anywhere; DOSSUITE_BIN=<dir> picks the binaries,
#                                  VESK_BENCH_MIB=<n> the file size, default 512)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bin=${DOSSUITE_BIN:-$root/build/release/bin}
if [[ ! -x $bin/vesk ]]; then
  echo "building the release preset..."
  (cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release --target vesk >/dev/null)
  bin=$root/build/release/bin
fi
vesk=$bin/vesk
mib=${VESK_BENCH_MIB:-512}
reps=${VESK_BENCH_REPS:-5}
work=$root/bench/work/vesk
mkdir -p "$work"

# Fixtures: text lines of words; MARKED.TXT also holds 900 marker lines spread evenly.
if [[ ! -f $work/NONE.TXT || $(stat -c %s "$work/NONE.TXT") -ne $((mib * 1048576)) ]]; then
  echo "making the ${mib} MiB fixtures in $work ..."
  python3 - "$work" "$mib" <<'EOF'
import random, sys
work, mib = sys.argv[1], int(sys.argv[2])
random.seed(1)
words = ("il la di che e un per non una sono mi si ho lo ma ha le con ti se da cosa io questo bene "
         "tutto anche stato sei qui lei era mio fatto come fare dove sempre niente fuori prima dopo "
         "lettera archivio conto fattura cliente ordine pagina riga nota elenco data somma totale").split()
lines, size = [], 0
while size < 1048576:
    line = " ".join(random.choice(words) for _ in range(random.randint(4, 14))).capitalize() + ".\n"
    lines.append(line); size += len(line)
chunk = "".join(lines).encode()[:1048576]
total = mib * 1048576
with open(f"{work}/NONE.TXT", "wb") as f:
    for _ in range(mib):
        f.write(chunk)
marks = 900
piece = total // marks
with open(f"{work}/MARKED.TXT", "wb") as f:
    written = 0
    for i in range(marks):
        head = b"=== MARCATORE %03d ===\n" % i
        want = (total - written) if i == marks - 1 else piece
        body = (chunk * (want // len(chunk) + 1))[: want - len(head)]
        f.write(head + body); written += want
EOF
fi
# Lines of 1023 A, where the rule's state depends on how far back a line began.
if [[ ! -f $work/ALINES.TXT || $(stat -c %s "$work/ALINES.TXT") -ne $((mib * 1048576)) ]]; then
  yes "$(head -c 1023 /dev/zero | tr '\0' A)" | head -c $((mib * 1048576)) >"$work/ALINES.TXT" || true
fi
cat "$work/NONE.TXT" "$work/MARKED.TXT" "$work/ALINES.TXT" >/dev/null  # into the page cache

now() { date +%s%N; }
# One timed run of a command in a fresh directory, in nanoseconds.
once() {
  local dir=$work/run
  rm -rf "$dir"; mkdir -p "$dir"
  local t0 t1
  t0=$(now)
  (cd "$dir" && "$@") >/dev/null 2>&1 </dev/null
  t1=$(now)
  echo $((t1 - t0))
}
# A command as one string for best_each, every word quoted.
quote() { printf '%q ' "$@"; }
# Best of $reps runs of each command, in seconds, one line each. The
# commands take turns, so that a change in the machine's load between
# them cannot tilt their ratio. Each command is one string from quote.
best_each() {
  local -a best_ns=()
  for ((i = 0; i < reps; i++)); do
    for ((c = 1; c <= $#; c++)); do
      local ns
      ns=$(eval "once ${!c}")
      if [[ -z ${best_ns[c]:-} || $ns -lt ${best_ns[c]} ]]; then best_ns[c]=$ns; fi
    done
  done
  rm -rf "$work/run"
  for ((c = 1; c <= $#; c++)); do awk -v ns="${best_ns[c]}" 'BEGIN { printf "%.3f\n", ns / 1e9 }'; done
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v r="$1" -v t="$2" -v op="$3" 'BEGIN { ok = (op == "<") ? (r < t) : (r <= t); print ok ? "ok" : "MISSED" }'; }


echo "vesk benchmark: ${mib} MiB files, best of $reps, binary $vesk"
# vesk runs headless (setsid) in the run directory; the file lies one level up.
check=$(cd "$work" && rm -rf run && mkdir run && cd run && setsid -w "$vesk" MARCATORE '..\MARKED.TXT' - - >/dev/null </dev/null;
  n=$(ls | wc -l); if cat ESTIRPAT.* | cmp -s - <(tail -c +5 ../MARKED.TXT); then echo "$n, together equal to the file from its first occurrence"; else echo "$n, NOT equal to the file"; fi
  cd .. && rm -rf run)
echo "  check: vesk made $check (900 files expected)"

report() {  # label, vesk seconds, other seconds, target, op
  local r; r=$(ratio "$2" "$3")
  printf "  %-56s vesk %7ss  other %7ss  ratio %5s  target %s %s  %s\n" "$1" "$2" "$3" "$r" "$5" "$4" \
    "$(verdict "$r" "$4" "$5")"
}

# Rare and common letters, one letter repeated, words that begin as common
# words do ("il", "lettera").
for pattern in Zanzibar esempio_mancante lettera_urgente qzx eee ttt ile; do
  grep_pattern=${pattern//_/ }
  { read -r v; read -r g; } < <(best_each "$(quote setsid -w "$vesk" "$pattern" '..\NONE.TXT' - -)" \
    "$(quote grep -c -F "$grep_pattern" ../NONE.TXT)")
  report "no occurrence of '$grep_pattern' vs grep -c -F" "$v" "$g" 1.0 "<="
done
# The floor of that case: the file read in the engine's blocks of 33000
# bytes and nothing else, against grep where it only runs memchr (the
# letters of qzx stand nowhere in the text); grep reads 96 KiB at a time.
{ read -r d; read -r g; } < <(best_each "$(quote dd if=../NONE.TXT of=/dev/null bs=33000 status=none)" \
  "$(quote grep -c -F qzx ../NONE.TXT)")
printf "  %-56s dd     %7ss  grep  %7ss  ratio %5s  (no target: the reads alone)\n" \
  "dd bs=33000 of=/dev/null, the engine's reads alone" "$d" "$g" "$(ratio "$d" "$g")"
for pattern in AAB AAAAAAAAAB; do
  { read -r v; read -r g; } < <(best_each "$(quote setsid -w "$vesk" "$pattern" '..\ALINES.TXT' - -)" \
    "$(quote grep -c -F "$pattern" ../ALINES.TXT)")
  report "$pattern over lines of 1023 A vs grep -c -F" "$v" "$g" 3.0 "<="
done

# Each comparison takes turns only with its own reference. The 900 files of
# a csplit turn are deleted before the next turn, and a filesystem can make
# new files more slowly just after many were deleted (ext4 without a
# journal skips freshly freed inodes one by one): that would fall on
# vesk's 900 new files, never on cat's one.
{ read -r v; read -r c; } < <(best_each \
  "$(quote setsid -w "$vesk" MARCATORE '..\MARKED.TXT' - -)" \
  "$(quote csplit -s -z -n 3 -f ESTIRPAT. ../MARKED.TXT '/MARCATORE/' '{*}')")
report "900 occurrences vs csplit" "$v" "$c" 1.0 "<"
{ read -r v; read -r k; read -r d; } < <(best_each \
  "$(quote setsid -w "$vesk" MARCATORE '..\MARKED.TXT' - -)" \
  "$(quote sh -c 'cat ../MARKED.TXT > COPY')" \
  "$(quote dd if=../MARKED.TXT of=COPY bs=128K status=none)")
report "900 occurrences vs cat FILE > COPY" "$v" "$k" 1.75 "<="
# For reference: cat copies inside the kernel (copy_file_range); a copy that
# reads the bytes into its own memory and writes them back, as vesk must to
# look at them, pays at least what dd with large blocks pays.
printf "  %-56s dd     %7ss  cat   %7ss  ratio %5s  (no target: a copy through user memory)\n" \
  "dd bs=128K, reading and writing every byte" "$d" "$k" "$(ratio "$d" "$k")"
# And a standard tool that makes 900 files of the same bytes without searching.
{ read -r v; read -r p; } < <(best_each \
  "$(quote setsid -w "$vesk" MARCATORE '..\MARKED.TXT' - -)" \
  "$(quote split -n 900 -a 3 ../MARKED.TXT ESTIRPAT.)")
report "900 occurrences vs split -n 900 (same cut, no search)" "$v" "$p" 1.0 "<="

peak() {  # pattern, file: peak resident memory of vesk in KiB
  (cd "$work" && rm -rf run && mkdir run && cd run &&
    setsid -w /usr/bin/time -o ../peak -f %M "$vesk" "$1" "..\\$2" - - >/dev/null </dev/null)
  rm -rf "$work/run"; cat "$work/peak"
}
mem_none=$(peak Zanzibar NONE.TXT)
mem_marked=$(peak MARCATORE MARKED.TXT)
for m in "$mem_none" "$mem_marked"; do
  printf "  peak memory %6s KiB  target under 8192 KiB  %s\n" "$m" "$( [[ $m -lt 8192 ]] && echo ok || echo MISSED)"
done
