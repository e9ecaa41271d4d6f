#!/usr/bin/env bash
# Starts Kardolin in demo/. On the first run demo/ gets a sample address book of a few
# hundred fictional entries, with every index built, so that names can be looked up at once.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
demo="$root/demo"
kdtool="$root/$build/tools/kdtool"
kardolin="$root/$build/app/kardolin"
mkdir -p "$demo"
if [ ! -e "$demo/KD_DATA.DAT" ] && [ -x "$kdtool" ]; then
  "$kdtool" sample "$demo" --n 300 --seed 1994
fi
if [ ! -x "$kardolin" ]; then
  echo "kardolin was not built; see the messages above." >&2
  exit 1
fi
cd "$demo"
exec "$kardolin"
