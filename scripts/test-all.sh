#!/usr/bin/env bash
# Builds and runs every test in both configurations: release, and debug with
# AddressSanitizer and UndefinedBehaviorSanitizer; on the release build also
# the install and package test and the test of the set-up and lint scripts;
# the Windows programs and their zip.
# Runs as root and as a plain user.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --workflow --preset release  # the Wine cases of the Windows programs too
cmake --preset windows && cmake --build --preset windows && cpack --preset windows  # the zip of the five .exe files
scripts/test-install.sh  # the install and the Debian package, from the release build
scripts/test-scripts.sh  # setup.sh and lint.sh, with stand-ins for the tools they call
cmake --workflow --preset debug
