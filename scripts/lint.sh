#!/usr/bin/env bash
# Formatting and clang-tidy over the project's sources (needs a configured
# release build for the compile commands), and mandoc over the manual pages.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/release/compile_commands.json ] || cmake --preset release >/dev/null
files=$(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror $files

# Program code (search/, runners/, stats/) builds for DOS too: it includes
# only the seam, its own folders' headers and the three freestanding headers
# the DOS build provides.
bad_includes=$(git ls-files 'search/*.cpp' 'search/*.h' 'runners/*.cpp' 'runners/*.h' 'stats/*.cpp' 'stats/*.h' |
  xargs grep -nE '^[[:space:]]*#[[:space:]]*include' |
  grep -vE '#[[:space:]]*include[[:space:]]*(<(cstddef|cstdint|cstring)>|"platform/((dos|bounded_string)|common/[A-Za-z0-9_]+)\.h"|"(search|runners|stats)/[A-Za-z0-9_]+\.h")' || true)
if [ -n "$bad_includes" ]; then
  echo "program code includes more than the seam and freestanding headers:" >&2
  echo "$bad_includes" >&2
  exit 1
fi

git ls-files 'platform/*.cpp' 'search/*.cpp' 'runners/*.cpp' 'stats/*.cpp' | grep -v '^platform/dos/' |
  xargs -P "$(nproc)" -n 8 clang-tidy -p build/release --quiet --warnings-as-errors='*' --extra-arg=-Wno-unknown-warning-option
# The test support that every test shares keeps the one naming rule for
# types too. (The test files themselves declare GoogleTest's suites and
# fixtures, named in GoogleTest's own style, so they are not checked.)
git ls-files 'tests/support/*.cpp' |
  xargs -P "$(nproc)" -n 8 clang-tidy -p build/release --quiet --warnings-as-errors='*' \
    --checks='-*,readability-identifier-naming' --extra-arg=-Wno-unknown-warning-option
# The DOS backend with the DOS build's own compile commands, less the GCC
# options clang does not know. (clang-tidy takes the seam's extern variables
# for dynamically initialised ones when it compiles for -m16.)
[ -f build/dos/compile_commands.json ] || cmake --preset dos >/dev/null
mkdir -p build/dos/tidy
sed -E 's/ -(mpreferred-stack-boundary=[0-9]+|malign-data=abi|fcallgraph-info=su|fno-ipa-sra|fno-ipa-cp-clone|fno-partial-inlining|fno-inline-functions-called-once)//g' \
  build/dos/compile_commands.json >build/dos/tidy/compile_commands.json
git ls-files 'platform/dos/*.cpp' |
  xargs -P "$(nproc)" -n 8 clang-tidy -p build/dos/tidy --quiet --warnings-as-errors='*' \
    --checks=-bugprone-dynamic-static-initializers --extra-arg=-Wno-unknown-warning-option
mandoc -T lint -W style man/*.1
