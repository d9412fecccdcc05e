#!/usr/bin/env bash
# Installs what the build needs (only what is missing), then configures and
# builds the release programs into build/release/bin.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ libgtest-dev dosbox python3)
# Manual page lint; the Debian package and its computed dependencies.
packages+=(mandoc dpkg-dev file)
# The pager tests; the speaker's ALSA header.
packages+=(less libasound2-dev)
packages+=(ripgrep ugrep)  # the benchmarks' peers
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

cmake --preset release >/dev/null
cmake --build --preset release
