#!/usr/bin/env bash
# The set-up and lint scripts' own behaviour, with stand-ins for the tools
# they call (each stand-in writes what it was asked into a log): setup.sh as
# root and as a plain user, with sudo and without, with packages missing and
# with none; lint.sh silent when its checks pass and loud when one fails.
# Needs a configured release build (lint reads its compile commands).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "test-scripts: $*" >&2
  exit 1
}

# Every command of /usr/bin but sudo, for a machine that has none.
mkdir "$work/no-sudo"
for file in /usr/bin/*; do
  [ "${file##*/}" = sudo ] || ln -s "$file" "$work/no-sudo/"
done

standin() {
  local dir=$1 name=$2
  mkdir -p "$dir"
  cat >"$dir/$name"
  chmod +x "$dir/$name"
}

# setup.sh

tools=$work/setup-tools
standin "$tools" id <<'EOF'
#!/bin/sh
if [ "$1" = -u ]; then echo "$STANDIN_UID"; else exec /usr/bin/id "$@"; fi
EOF
standin "$tools" dpkg-query <<'EOF'
#!/bin/sh
for package; do :; done
case " $STANDIN_MISSING " in *" $package "*) exit 1 ;; esac
printf 'install ok installed'
EOF
standin "$tools" apt-get <<'EOF'
#!/bin/sh
echo "apt-get $* (DEBIAN_FRONTEND=${DEBIAN_FRONTEND-})" >>"$STANDIN_LOG"
[ "$STANDIN_APT" = ok ]
EOF
standin "$tools" cmake <<'EOF'
#!/bin/sh
echo "cmake $*" >>"$STANDIN_LOG"
EOF
standin "$work/sudo" sudo <<'EOF'
#!/bin/sh
echo "sudo $*" >>"$STANDIN_LOG"
exec "$@"
EOF

mkdir -p "$work/checkout/scripts"
cp scripts/setup.sh "$work/checkout/scripts/"
build='cmake --preset release
cmake --build --preset release'
install='apt-get update -qq (DEBIAN_FRONTEND=)
apt-get install -y -qq lintian clang-tidy (DEBIAN_FRONTEND=noninteractive)'
sudo_install='sudo apt-get update -qq
apt-get update -qq (DEBIAN_FRONTEND=)
sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq lintian clang-tidy
apt-get install -y -qq lintian clang-tidy (DEBIAN_FRONTEND=noninteractive)'
by_hand="su -c 'apt-get update && apt-get install lintian clang-tidy'"

# name | uid | sudo on PATH | missing | apt-get | exit code | the stand-ins' log | lines of its messages
cases=(
  "root, packages missing|0|no|lintian clang-tidy|ok|0|$install
$build|"
  "root, apt-get fails|0|no|lintian clang-tidy|fails|1|apt-get update -qq (DEBIAN_FRONTEND=)|$by_hand"
  "user with sudo|1000|yes|lintian clang-tidy|ok|0|$sudo_install
$build|installing with sudo: lintian clang-tidy"
  "user with sudo, apt-get fails|1000|yes|lintian clang-tidy|fails|1|sudo apt-get update -qq
apt-get update -qq (DEBIAN_FRONTEND=)|could not install these packages: lintian clang-tidy"
  "user without sudo|1000|no|lintian clang-tidy|ok|1||these packages are missing: lintian clang-tidy
$by_hand"
  "user without sudo, nothing missing|1000|no||ok|0|$build|"
)
for row in "${cases[@]}"; do
  IFS='|' read -r -d '' name uid sudo missing apt code log says <<<"$row" || true
  says=${says%$'\n'}
  path=$tools:$work/no-sudo
  [ "$sudo" = yes ] && path=$tools:$work/sudo:$work/no-sudo
  rm -f "$work/log"
  touch "$work/log"
  status=0
  env -i HOME="$work" PATH="$path" STANDIN_UID="$uid" STANDIN_MISSING="$missing" STANDIN_APT="$apt" \
    STANDIN_LOG="$work/log" "$work/checkout/scripts/setup.sh" >"$work/out" 2>&1 || status=$?
  [ "$status" = "$code" ] || fail "setup.sh, $name: exit code $status, not $code: $(cat "$work/out")"
  [ "$(cat "$work/log")" = "$log" ] || fail "setup.sh, $name: ran
$(cat "$work/log")
instead of
$log"
  while IFS= read -r line; do
    [ -z "$line" ] || grep -qF -- "$line" "$work/out" || fail "setup.sh, $name: no \"$line\" in: $(cat "$work/out")"
  done <<<"$says"
  if grep -q 'command not found' "$work/out"; then fail "setup.sh, $name: $(cat "$work/out")"; fi
done

# lint.sh, on this checkout: clang-format, clang-tidy and mandoc are
# stand-ins; clang-tidy reports what clang reports for each file, a count of
# warnings in headers outside the project, and a fault where one is asked for.

tools=$work/lint-tools
for name in clang-format mandoc; do
  standin "$tools" $name <<<'#!/bin/sh'
done
standin "$tools" clang-tidy <<'EOF'
#!/bin/sh
for arg; do
  case $arg in
  *.cpp) echo "1234 warnings generated." >&2 ;;
  esac
done
if [ -n "${STANDIN_FAULT-}" ]; then
  echo "$arg:7:5: error: invalid case style for variable 'BadName' [readability-identifier-naming,-warnings-as-errors]"
  echo "1 warning treated as error"
  exit 1
fi
EOF

status=0
PATH="$tools:$PATH" scripts/lint.sh >"$work/out" 2>&1 || status=$?
[ "$status" = 0 ] && [ ! -s "$work/out" ] || fail "lint.sh, all clean: exit code $status, and said: $(cat "$work/out")"
status=0
STANDIN_FAULT=1 PATH="$tools:$PATH" scripts/lint.sh >"$work/out" 2>&1 || status=$?
[ "$status" = 1 ] || fail "lint.sh, a fault: exit code $status"
grep -q "error: invalid case style for variable 'BadName'" "$work/out" || fail "lint.sh, a fault: $(cat "$work/out")"
grep -q '^lint: failed: clang-tidy' "$work/out" || fail "lint.sh, a fault: $(cat "$work/out")"
if grep -q 'warnings generated' "$work/out"; then fail "lint.sh, a fault: $(cat "$work/out")"; fi
echo "test-scripts: all passed"
