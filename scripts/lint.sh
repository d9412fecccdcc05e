#!/usr/bin/env bash
# Formatting and clang-tidy over the project's sources (configures the
# release and DOS builds for their compile commands where they are not yet),
# and mandoc over the manual pages. Silent when all is clean; otherwise it
# shows what each failing check found, runs the remaining checks and ends
# with 1.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
for tool in clang-format clang-tidy mandoc cmake git; do
  command -v "$tool" >/dev/null || need+=("$tool")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "lint: ${need[*]} not found (scripts/setup.sh installs what lint needs)" >&2
  exit 1
fi

failed=()
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# A step whose output matters only when it fails (configuring a build).
quietly() {
  "$@" >"$log" 2>&1 || {
    cat "$log" >&2
    return 1
  }
}

# clang-tidy over the files named on standard input, in parallel, with the
# options given. clang counts in a line of its own, for every file, the
# warnings it met in headers outside the project, which clang-tidy does not
# show; those lines are dropped, everything else is passed on.
tidy() {
  xargs -P "$(nproc)" -n 8 clang-tidy --quiet --warnings-as-errors='*' --extra-arg=-Wno-unknown-warning-option "$@" \
    2>&1 | { grep -vE '^[0-9]+ warnings? generated\.$' || true; }
}

[ -f build/release/compile_commands.json ] || quietly cmake --preset release
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror || failed+=(clang-format)

# Program code (search/, runners/, stats/) builds for DOS too: it includes
# only the seam, its own folders' headers and the three freestanding headers
# the DOS build provides.
bad_includes=$(git ls-files 'search/*.cpp' 'search/*.h' 'runners/*.cpp' 'runners/*.h' 'stats/*.cpp' 'stats/*.h' |
  xargs grep -nE '^[[:space:]]*#[[:space:]]*include' |
  grep -vE '#[[:space:]]*include[[:space:]]*(<(cstddef|cstdint|cstring)>|"platform/((dos|bounded_string)|common/[A-Za-z0-9_]+)\.h"|"(search|runners|stats)/[A-Za-z0-9_]+\.h")' || true)
if [ -n "$bad_includes" ]; then
  echo "program code includes more than the seam and freestanding headers:" >&2
  echo "$bad_includes" >&2
  failed+=(includes)
fi

git ls-files 'platform/*.cpp' 'search/*.cpp' 'runners/*.cpp' 'stats/*.cpp' | grep -vE '^platform/(msdos|windows)/' |
  tidy -p build/release || failed+=(clang-tidy)
# The test support that every test shares keeps the one naming rule for
# types too. (The test files themselves declare GoogleTest's suites and
# fixtures, named in GoogleTest's own style, so they are not checked.)
git ls-files 'tests/support/*.cpp' |
  tidy -p build/release --checks='-*,readability-identifier-naming' || failed+=(clang-tidy-tests)
# The DOS backend with the DOS build's own compile commands, less the GCC
# options clang does not know. (clang-tidy takes the seam's extern variables
# for dynamically initialised ones when it compiles for -m16.)
if [ -f build/dos/compile_commands.json ] || quietly cmake --preset dos; then
  mkdir -p build/dos/tidy
  sed -E 's/ -(mpreferred-stack-boundary=[0-9]+|malign-data=abi|fcallgraph-info=su|fno-ipa-sra|fno-ipa-cp-clone|fno-partial-inlining|fno-inline-functions-called-once)//g' \
    build/dos/compile_commands.json >build/dos/tidy/compile_commands.json
  git ls-files 'platform/msdos/*.cpp' |
    tidy -p build/dos/tidy --checks=-bugprone-dynamic-static-initializers || failed+=(clang-tidy-dos)
else
  failed+=(dos-configure)
fi
# The Windows backend with the windows build's compile commands, for the
# mingw-w64 target and its C++ library.
mingw_include=$(x86_64-w64-mingw32-g++-posix -print-file-name=include 2>/dev/null || true)
if [ -f build/windows/compile_commands.json ] || quietly cmake --preset windows; then
  git ls-files 'platform/windows/*.cpp' |
    tidy -p build/windows --extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-nostdinc++ \
      --extra-arg=-isystem"$mingw_include/c++" --extra-arg=-isystem"$mingw_include/c++/x86_64-w64-mingw32" ||
    failed+=(clang-tidy-windows)
else
  failed+=(windows-configure)
fi
mandoc -T lint -W style man/*.1 || failed+=(mandoc)

if [ ${#failed[@]} -gt 0 ]; then
  echo "lint: failed: ${failed[*]}" >&2
  exit 1
fi
