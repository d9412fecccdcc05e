#!/usr/bin/env bash
# The suite as users get it, from the release build: `cmake --install` into a
# temporary prefix (and once more with DESTDIR), the installed programs run
# from there; then the Debian package made by CPack, checked by lintian,
# installed with dpkg into a throwaway root that knows the host's installed
# packages (so its dependencies are checked against this machine), each
# program run once from PATH, and the package removed again. Nothing outside
# its temporary directory is changed. Runs as root and as a plain user.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release
[ -x "$build/bin/Tarvek" ] || { echo "test-install: build the release preset first" >&2; exit 1; }

work=$(mktemp -d)
work=$(cd "$work" && pwd -P)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "test-install: $*" >&2
  exit 1
}

# What an install holds under its prefix, links included; nothing else (no
# dosprobe, no tests). "package" adds what only the Debian package holds.
expected_tree() {
  local name
  echo share/doc/dossuite/copyright
  if [ "${1-}" = package ]; then
    echo share/doc/dossuite/changelog.Debian.gz
    echo share/lintian/overrides/dossuite
  fi
  for name in Brintova Kelvaro Orvantel Tarvek brintova kelvaro orvantel tarvek vesk; do echo "bin/$name"; done
  echo libexec/dossuite/doscmd
  for name in Brintova Kelvaro Orvantel Tarvek brintova doscmd kelvaro orvantel tarvek vesk; do
    echo "share/man/man1/$name.1.gz"
  done
}

check_tree() {
  local prefix=$1 name
  diff <(expected_tree "${2-}" | LC_ALL=C sort) <(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort) ||
    fail "$prefix does not hold exactly the suite's files"
  for name in Tarvek Orvantel Brintova Kelvaro; do
    local lower=${name,,}
    [ "$(readlink "$prefix/bin/$lower")" = "$name" ] || fail "$prefix/bin/$lower is no link to $name"
    [ "$(readlink "$prefix/share/man/man1/$lower.1.gz")" = "$name.1.gz" ] || fail "$prefix: man page link $lower"
  done
  for name in vesk Tarvek Orvantel Brintova Kelvaro doscmd; do
    gzip -dc "$prefix/share/man/man1/$name.1.gz" | grep -q '^\.SH NOME' || fail "$prefix: man page $name"
  done
  # The licence's terms as LICENSE words them, each line indented in Debian's form.
  diff <(sed -n '/^Permission is hereby granted/,$p' LICENSE | sed 's/^$/./; s/^/ /') \
    <(sed -n '/^ Permission is hereby granted/,$p' "$prefix/share/doc/dossuite/copyright") >/dev/null ||
    fail "$prefix: the copyright file does not hold the licence of LICENSE"
}

# A program started as the tests start them: a new session, no standard input,
# no COMSPEC (so the runners reach the installed doscmd), in directory $1.
run_in() {
  local dir=$1
  shift
  (cd "$dir" && env -u COMSPEC -u DOSHOST_DRIVES "$@" setsid --wait "${command[@]}" </dev/null)
}

# Runs every program once; $1 is how a program is named: a bin directory
# (full paths) or "PATH" (bare names, as a user types them).
exercise() {
  local how=$1 out dir
  name_of() { if [ "$how" = PATH ]; then echo "$1"; else echo "$how/$1"; fi; }

  dir=$(mktemp -d "$work/kelvaro.XXXX")
  printf '12345' >"$dir/a.txt"
  head -c 1000 /dev/zero >"$dir/b.bin"
  command=("$(name_of Kelvaro)" /V)
  out=$(run_in "$dir")
  grep -q 'Totale:     2 file,        1.005 byte' <<<"$out" || fail "Kelvaro ($how): $out"
  command=("$(name_of kelvaro)" /Q)
  out=$(run_in "$dir")
  grep -q 'Totale:     2 file,' <<<"$out" || fail "kelvaro ($how): $out"

  dir=$(mktemp -d "$work/tarvek.XXXX")
  mkdir "$dir/sub"
  command=("$(name_of tarvek)" 'echo hi >> seen.txt')
  out=$(run_in "$dir" 2>&1)
  grep -q '2 DIRETTORI USATI' <<<"$out" || fail "tarvek ($how): $out"
  if grep -q 'ERRORE\|Nota' <<<"$out"; then fail "tarvek ($how) did not reach doscmd: $out"; fi
  [ "$(cat "$dir/seen.txt" "$dir/sub/seen.txt")" = $'hi\nhi' ] || fail "tarvek ($how): the line did not run"

  dir=$(mktemp -d "$work/vesk.XXXX")
  printf 'xxFatturaAAFatturaBB' >"$dir/CONTI.TXT"
  command=("$(name_of vesk)" Fattura CONTI.TXT - -)
  out=$(run_in "$dir" | tr -d '\0') # each extraction name is followed by a NUL
  [ "$(cat "$dir/ESTIRPAT.001")" = FatturaAA ] && [ "$(cat "$dir/ESTIRPAT.002")" = FatturaBB ] ||
    fail "vesk ($how): $out"

  dir=$(mktemp -d "$work/drives.XXXX")
  mkdir "$dir/d" "$dir/a"
  command=("$(name_of Orvantel)" pwd)
  out=$(run_in "$dir" DOSHOST_DRIVES="C=/;D=$dir/d")
  grep -q "^D: $dir/d" <<<"$out" || fail "Orvantel ($how): $out"
  command=("$(name_of brintova)" 'echo floppy')
  out=$(run_in "$dir" DOSHOST_DRIVES="C=/;A=$dir/a")
  grep -q '^A: floppy' <<<"$out" || fail "brintova ($how): $out"
}

echo "test-install: cmake --install into a prefix"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
check_tree "$work/prefix"
exercise "$work/prefix/bin"

echo "test-install: cmake --install with DESTDIR"
DESTDIR="$work/staging" cmake --install "$build" --prefix /opt/dossuite >/dev/null
[ "$(ls -A "$work/staging")" = opt ] || fail "DESTDIR install wrote outside its staging directory"
check_tree "$work/staging/opt/dossuite"

echo "test-install: Debian package"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(echo "$work"/package/*.deb)
[ -f "$deb" ] || fail "cpack made no package"
depends=$(dpkg-deb -f "$deb" Depends)
# The release build links the C++ runtime into the programs: the C library is all they need.
grep -q 'libc6' <<<"$depends" || fail "dependencies: $depends"
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no description"
# vesk loads the sound library at run time, so no computed dependency names it.
[ "$(dpkg-deb -f "$deb" Recommends)" = libasound2 ] || fail "Recommends: $(dpkg-deb -f "$deb" Recommends)"
version=$(dpkg-deb -f "$deb" Version)
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/dossuite/changelog.Debian.gz | gzip -dc | head -n 1 |
  grep -q "^dossuite ($version) " || fail "the changelog's latest entry is not for $version"
# Clean, up to the informational tags; what it says of this package by design
# is explained in packaging/debian/lintian-overrides. (As root it warns that
# it should not run as root: that line is dropped.)
if ! lintian --fail-on error,warning,info -I "$deb" >"$work/lintian.log" 2>&1 ||
  grep -v '^running with root privileges is not recommended!$' "$work/lintian.log" | grep -q .; then
  cat "$work/lintian.log" >&2
  fail "lintian has found faults in the package"
fi

# A root of its own, with the host's list of installed packages (and empty file
# lists for them), so dpkg checks the dependencies but touches nothing here.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
cp /var/lib/dpkg/status "$root/var/lib/dpkg/status"
touch "$root/var/lib/dpkg/available"
dpkg-query -W -f='${binary:Package}\n' | sed "s|.*|$root/var/lib/dpkg/info/&.list|" | xargs touch
host_status=$(md5sum </var/lib/dpkg/status)
# dpkg wants ldconfig and start-stop-daemon on PATH, which a plain user's PATH
# (no sbin directories) lacks.
dpkg_root=(env "PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin" dpkg --root="$root" --log=/dev/null)
[ "$(id -u)" -eq 0 ] || dpkg_root+=(--force-not-root)
"${dpkg_root[@]}" -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -i failed"; }
check_tree "$root/usr" package
PATH="$root/usr/bin:$PATH" exercise PATH
"${dpkg_root[@]}" -r dossuite >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -r failed"; }
[ -z "$(find "$root" -path "$root/var" -prune -o \( -type f -o -type l \) -print)" ] || fail "dpkg -r left files behind"
[ "$(md5sum </var/lib/dpkg/status)" = "$host_status" ] || fail "the host's package list changed"
echo "test-install: all passed"
