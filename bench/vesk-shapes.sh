#!/usr/bin/env bash
# vesk over 512 MiB of each kind of text, pattern absent, with and without /U:
#   random lower-case words (qzxjvkwq), upper-case words (QQZZNOTHERE),
#   Italian prose (tutto sommato), hex (c0ffee15dead), base64 (VmVza1NjYW4)
#                 vesk     vs  grep -c -F (grep -c -i -F with /U)   (target: at most 1.0 x)
#                 vesk     vs  dd bs=33000 of=/dev/null, its reads alone (target: at most 1.25 x),
#                              dd run under the same setsid -w as vesk, so that the wrapper's fork
#                              and exec (about 1 ms) weigh on both sides
#                 rg -c -F (-i) and vesk's floor beside them, without a target: vesk with a
#                 pattern that also holds a byte the file lacks (~), which only runs memchr
# Each case is run as it is and pinned to 2 cores (taskset -c 0,1 on both sides).
# Usage: bench/vesk-shapes.sh   (DOSSUITE_BIN=<dir> picks the binaries, VESK_BENCH_MIB=<n> the
#                                file size, default 512, BENCH_REPS=<n> the runs, default 7,
#                                SHAPES="words hex ..." the shapes, PINNED=0 leaves out the pinned runs)
set -euo pipefail
reps=${BENCH_REPS:-7}
source "$(dirname "$0")/lib.sh"
need_programs vesk
vesk=$bench_bin/vesk
mib=${VESK_BENCH_MIB:-512}
work=$bench_root/bench/work/shapes
run_dir=$work/run
mkdir -p "$work"

# One file per shape, a random MiB of it repeated; each pattern stands nowhere in its file.
make_fixture() {  # shape
  local file=$work/$1.TXT
  [[ -f $file && $(stat -c %s "$file") -eq $((mib * 1048576)) ]] && return
  echo "making $file ..."
  python3 - "$1" "$file" "$mib" <<'EOF'
import base64, random, string, sys
shape, path, mib = sys.argv[1], sys.argv[2], int(sys.argv[3])
random.seed(24)
def words(letters):
    out, n = [], 0
    while n < 1048576:
        line = " ".join("".join(random.choice(letters) for _ in range(random.randint(1, 10)))
                        for _ in range(random.randint(5, 14))) + "\n"
        out.append(line); n += len(line)
    return "".join(out)
italian = ("il la di che e un per non una sono mi si ho lo ma ha le con ti se da cosa io questo bene "
           "tutto anche stato sei qui lei era mio fatto come fare dove sempre niente fuori prima dopo "
           "lettera archivio conto fattura cliente ordine pagina riga nota elenco data somma totale "
           "perché città già più così").split()
if shape == "words":
    text = words(string.ascii_lowercase)
elif shape == "upper":
    text = words(string.ascii_uppercase)
elif shape == "italian":
    out, n = [], 0
    while n < 1048576:
        line = " ".join(random.choice(italian) for _ in range(random.randint(4, 14))).capitalize() + ".\n"
        out.append(line); n += len(line)
    text = "".join(out)
elif shape == "hex":
    text = "".join("".join(random.choice("0123456789abcdef") for _ in range(64)) + "\n"
                   for _ in range(1048576 // 65 + 1))
elif shape == "base64":
    raw = random.randbytes(1048576 // 4 * 3)
    b = base64.encodebytes(raw).decode()
    text = b
chunk = text.encode()[:1048576]
chunk += b"\n" * (1048576 - len(chunk))
with open(path, "wb") as f:
    for _ in range(mib):
        f.write(chunk)
EOF
}

declare -A pattern=([words]=qzxjvkwq [upper]=QQZZNOTHERE [italian]="tutto sommato" [hex]=c0ffee15dead
  [base64]=VmVza1NjYW4)
shapes=${SHAPES:-words upper italian hex base64}
for shape in $shapes; do make_fixture "$shape"; done

pins=("")
[[ ${PINNED:-1} == 1 ]] && pins+=("taskset -c 0,1 ")
echo "vesk shapes benchmark: ${mib} MiB a file, median of $reps, binary $vesk"
for pin in "${pins[@]}"; do
  [[ -n $pin ]] && echo "pinned to 2 cores (taskset -c 0,1 on both sides):"
  for shape in $shapes; do
    file=$work/$shape.TXT
    cat "$file" >/dev/null  # into the page cache
    p=${pattern[$shape]}
    # vesk runs headless (setsid) in the run directory; the file lies one level up.
    for u in - /U; do
      flags=-c
      [[ $u == /U ]] && flags=-ci
      label="$shape '$p'"
      [[ $u == /U ]] && label+=" /U"
      { read -r v; read -r g; read -r d; read -r r; read -r f; } < <(median_each \
        "$pin$(quote setsid -w "$vesk" "${p// /_}" "..\\$shape.TXT" "$u" -)" \
        "$pin$(quote grep "$flags" -F "$p" "$file")" \
        "$pin$(quote setsid -w dd "if=$file" of=/dev/null bs=33000 status=none)" \
        "$pin$(quote rg "$flags" -F "$p" "$file")" \
        "$pin$(quote setsid -w "$vesk" "${p// /_}~" "..\\$shape.TXT" "$u" -)")
      report "$label vs grep $flags -F" "$v" "$g" 1.0 "<="
      report "$label vs dd bs=33000 (rg $r s, floor $(ratio "$f" "$d") x)" "$v" "$d" 1.25 "<="
    done
  done
done
rm -rf "$run_dir"
