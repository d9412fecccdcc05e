#!/usr/bin/env bash
# The DOS programs' sizes beside their figures: for each .COM or .EXE file its
# size, its memory in all (program segment prefix, code, data, .bss, stack
# and, for vesk, its far buffers: what it keeps after shrinking its block)
# and its stack with the worst call chain, against the figures the programs
# are meant to take (stack and "under N KB").
# Run from anywhere: bench/dos-size.sh   (builds the dos preset when needed)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/dos
(cd "$root" && cmake --preset dos >/dev/null && cmake --build --preset dos >/dev/null)

# Name, the figure's stack and memory.
targets=("vesk 65520 81920" "Kelvaro 16384 32768" "Tarvek 16384 38912" "Orvantel 2048 12288" "Brintova 2048 12288")
printf '%-13s %8s %9s %9s %15s %8s %12s %12s\n' program file memory load "memory target" stack "worst chain" \
  "stack target"
for entry in "${targets[@]}"; do
  read -r name target_stack target_memory <<<"$entry"
  figures=$(sed -nE "s/^set\(dos_figures_$name ([0-9]+) ([0-9]+)\)/\1 \2/p" "$root/platform/msdos/programs.cmake")
  read -r stack memory <<<"$figures"
  recursion=$(sed -nE "s/^set\(dos_recursion_$name (.*)\)/\1/p" "$root/platform/msdos/programs.cmake")
  room=$(sed -nE 's/^set\(vesk_level_stack_room ([0-9]+)\)/\1/p' "$root/search/level_stack_room.cmake")
  recursion=${recursion//'${vesk_level_stack_room}'/$room}
  upper=${name^^}.COM
  [ -f "$build/bin/$upper" ] || upper=${name^^}.EXE
  # shellcheck disable=SC2086
  line=$(cd "$build" && python3 "$root/scripts/dos-stack-check.py" --report --elf "elf/$name.elf" --map "$name.map" \
    --stack "$stack" --memory "$memory" --name "$upper" $recursion 2>/dev/null | awk '/ bytes, memory / && !seen { print; seen = 1 }')
  file=$(stat -c %s "$build/bin/$upper")
  used=$(sed -nE 's/.*memory ([0-9]+) bytes.*/\1/p' <<<"$line")
  chain=$(sed -nE 's/.* = ([0-9]+)$/\1/p' <<<"$line")
  # The memory free that DOS needs to load the program: a .COM file's own
  # check asks for its memory in all; for an .EXE, DOSBox takes the image in
  # whole pages of its header, less the header, and the least memory the
  # header asks for beyond it, after the program segment prefix.
  load=$used
  if [ "${upper##*.}" = EXE ]; then
    read -r pages header least < <(od -A n -t u2 -j 4 -N 8 "$build/bin/$upper" | awk '{print $1, $3, $4}')
    load=$((256 + pages * 512 - header * 16 + least * 16))
  fi
  printf '%-13s %8s %9s %9s %15s %8s %12s %12s\n' "$upper" "$file" "$used" "$load" "< $target_memory" "$stack" "$chain" \
    "$target_stack"
done
echo "(load: the memory free that DOS needs to load the program;"
echo " worst chain: the deepest call chain's frames plus 256 bytes kept for interrupt services;"
echo " vesk's is one level of its walk with the engine: it enters a level only while that much is free)"
