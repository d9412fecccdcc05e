#!/usr/bin/env bash
# Builds and runs every test in both configurations: release, and debug with
# AddressSanitizer and UndefinedBehaviorSanitizer; and the install and
# package test on the release build.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --workflow --preset release
scripts/test-install.sh  # the install and the Debian package, from the release build
cmake --workflow --preset debug
