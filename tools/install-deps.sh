#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Kardolin need,
# skipping those already present. Needs root (or sudo) only when something is missing.
set -euo pipefail
packages=(
  g++ cmake ninja-build make pkg-config
  libncurses-dev ncurses-term
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  tmux python3 python3-dbfread python3-dbf
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
