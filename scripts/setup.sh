#!/usr/bin/env bash
# Installs what the build, the tests and the lint need (only what is
# missing), then configures and builds the release programs into
# build/release/bin. As root it installs with apt-get; as a plain user through
# sudo; where there is no sudo, it names the missing packages, says how to
# install them and stops.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ libgtest-dev dosbox python3)
# Manual page lint; the Debian package, its computed dependencies and lintian.
packages+=(mandoc dpkg-dev file lintian)
# The pager tests; the speaker's ALSA header.
packages+=(less libasound2-dev)
# scripts/lint.sh.
packages+=(clang-format clang-tidy)
# The benchmarks' peers.
packages+=(ripgrep ugrep)
# The Windows programs and their cases under Wine.
packages+=(g++-mingw-w64-x86-64-posix wine64)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

# How to install them by hand, for the messages below.
by_hand() {
  echo "setup: install them as root, then run scripts/setup.sh again:" >&2
  echo "  su -c 'apt-get update && apt-get install ${missing[*]}'" >&2
}

if [ ${#missing[@]} -gt 0 ]; then
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "setup: these packages are missing: ${missing[*]}" >&2
      echo "setup: installing them needs root, and there is no sudo here" >&2
      by_hand
      exit 1
    fi
    echo "setup: installing with sudo: ${missing[*]}" >&2
    as_root=(sudo)
  fi
  # env: sudo passes on no variables of its own accord.
  if ! "${as_root[@]}" apt-get update -qq ||
    ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"; then
    echo "setup: could not install these packages: ${missing[*]}" >&2
    by_hand
    exit 1
  fi
fi

cmake --preset release >/dev/null
cmake --build --preset release
