#!/usr/bin/env bash
# Installs what ZEPLOD needs to build and test on Debian, when it is missing.
set -euo pipefail
packages=(g++ g++-multilib cmake make dosbox qemu-system-x86 mtools nlohmann-json3-dev libgtest-dev zlib1g-dev zip unzip clang libclang-rt-14-dev libunicorn-dev python3-jsonschema chromium shellcheck clang-format clang-tidy)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
