#!/usr/bin/env bash
# Formatting and clang-tidy over the project's sources (needs a configured
# release build for the compile commands), and mandoc over the manual pages.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/release/compile_commands.json ] || cmake --preset release >/dev/null
files=$(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror $files
git ls-files 'platform/*.cpp' 'search/*.cpp' 'runners/*.cpp' 'stats/*.cpp' |
  xargs -P "$(nproc)" -n 8 clang-tidy -p build/release --quiet --warnings-as-errors='*' --extra-arg=-Wno-unknown-warning-option
mandoc -T lint -W style man/*.1
