#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the build and the tests need, and only those
# that are missing, so it is cheap to run before every build. Given package
# names, installs those instead (the Windows build's script names its own).
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config python3
  libboost-dev libboost-system-dev libboost-filesystem-dev libboost-program-options-dev
  libstb-dev libgtest-dev libgmock-dev libdeflate-dev
  libjpeg-turbo-progs
  libfprint-2-dev libglib2.0-dev
  nlohmann-json3-dev scdoc dpkg-dev file
  libjpeg62-turbo-dev libtiff-dev
  # The libFuzzer targets: clang with its sanitizer and fuzzer runtimes, and
  # llvm-symbolizer for the stacks of a finding.
  clang libclang-rt-14-dev llvm
)
if [ $# -gt 0 ]; then
  packages=("$@")
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
