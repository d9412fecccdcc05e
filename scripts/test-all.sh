#!/usr/bin/env bash
# Builds and runs every test in both configurations: release, and debug with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --workflow --preset release
cmake --workflow --preset debug
