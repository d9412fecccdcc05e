#!/usr/bin/env bash
# Start-up: Kelvaro in an empty directory against /bin/true, each started
# many times in a row by a small launcher (posix_spawn in a new session,
# standard streams on /dev/null), the two taking turns round by round.
# Target: Kelvaro at most 1.3 x /bin/true.
# Usage: bench/startup.sh   (DOSSUITE_BIN=<dir> picks the binaries, STARTS=<n> the starts
#                            per round, default 300, BENCH_REPS=<n> the rounds, default 7)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
need_programs Kelvaro
work=$bench_root/bench/work/startup
mkdir -p "$work/empty"
rm -rf "${work:?}/empty/"* "$work/empty/".[!.]* 2>/dev/null || true
starts=${STARTS:-300}
rounds=${BENCH_REPS:-7}

launcher=$work/spawn_loop
if [[ ! -x $launcher || $launcher -ot $0 ]]; then
  cat >"$work/spawn_loop.c" <<'EOF'
/* Starts argv[2...] argv[1] times, one after the other, and prints the
   mean wall time of one start, in microseconds. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
extern char **environ;
int main(int argc, char **argv) {
  if (argc < 3) return 2;
  int n = atoi(argv[1]);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  struct timespec a, b;
  clock_gettime(CLOCK_MONOTONIC, &a);
  for (int i = 0; i < n; i++) {
    pid_t pid;
    int status;
    if (posix_spawn(&pid, argv[2], &files, &attr, argv + 2, environ) != 0) { perror(argv[2]); return 1; }
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fprintf(stderr, "%s failed\n", argv[2]);
      return 1;
    }
  }
  clock_gettime(CLOCK_MONOTONIC, &b);
  printf("%.1f\n", ((b.tv_sec - a.tv_sec) * 1e9 + (b.tv_nsec - a.tv_nsec)) / n / 1000.0);
  return 0;
}
EOF
  cc=$(command -v cc || command -v gcc || command -v c++)
  "$cc" -O2 -x c -o "$launcher" "$work/spawn_loop.c"
fi

true_program=/bin/true
[[ -x $true_program ]] || true_program=$(command -v true)
kelvaro=$bench_bin/Kelvaro

best_k="" best_t=""
for ((i = 0; i < rounds; i++)); do
  k=$(cd "$work/empty" && "$launcher" "$starts" "$kelvaro")
  t=$(cd "$work/empty" && "$launcher" "$starts" "$true_program")
  best_k=$(awk -v a="$k" -v b="$best_k" 'BEGIN { print (b == "" || a < b) ? a : b }')
  best_t=$(awk -v a="$t" -v b="$best_t" 'BEGIN { print (b == "" || a < b) ? a : b }')
done
libs=$(ldd "$kelvaro" 2>/dev/null | grep -c -E 'libstdc\+\+|libgcc_s|libm\.' || true)
echo "start-up benchmark: $starts starts per round, best of $rounds rounds, binary $kelvaro"
echo "  C++ runtime libraries loaded at start: $libs (libstdc++, libgcc_s, libm)"
r=$(ratio "$best_k" "$best_t")
printf "  %-52s ours %7sus peer %7sus ratio %5s  target <= 1.3  %s\n" \
  "Kelvaro in an empty directory vs /bin/true" "$best_k" "$best_t" "$r" "$(verdict "$r" 1.3 "<=")"
