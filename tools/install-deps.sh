#!/usr/bin/env bash
# Installs the Debian packages that one need of Kardolin's asks for, skipping those already
# present. The names are unversioned ones that Debian 12 and 13 both have.
#
#   tools/install-deps.sh run     building the two programs and running them (`make run`)
#   tools/install-deps.sh test    that, plus the tests, fuzzing, benchmarks and format check
#   tools/install-deps.sh deb     building, plus what `make deb` runs (dpkg-shlibdeps, file)
#   tools/install-deps.sh --list NEED      prints every package of NEED, one line
#   tools/install-deps.sh --missing NEED   prints those of NEED not installed here, one line
#
# Installing needs root or sudo, and only when something is missing. Without either, the
# script prints the apt-get command to run as root and ends with status 1; status 2 is a
# wrong command line.
set -euo pipefail

run_packages=(
  g++ cmake ninja-build make pkg-config
  libncurses-dev
  libicu-dev libcli11-dev nlohmann-json3-dev
)
deb_packages=(dpkg-dev file)
test_packages=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev clang-format
  tmux groff-base
  python3 python3-dbfread python3-dbf python3-vobject python3-ldap
)

usage() {
  echo "usage: tools/install-deps.sh [--list | --missing] run|test|deb" >&2
  exit 2
}

mode=install
case "${1:-}" in
  --list) mode=list; shift ;;
  --missing) mode=missing; shift ;;
esac
[ $# -eq 1 ] || usage
case "$1" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  deb) packages=("${run_packages[@]}" "${deb_packages[@]}") ;;
  *) usage ;;
esac

if [ "$mode" = list ]; then
  echo "${packages[*]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "$mode" = missing ]; then
  echo "${missing[*]}"
  exit 0
fi
[ ${#missing[@]} -eq 0 ] && exit 0

install_line="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "install-deps: missing packages; as root run: $install_line" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
"${apt[@]}" update -qq
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
