#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time, starting from its seed
# corpus in tests/fuzz/corpus/<target>/ (copied, so that the seeds stay as committed).
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
seconds=${2:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
for bin in "$build"/tests/fuzz/fuzz_*; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin")
  work=$(mktemp -d)
  if [ -d "$root/tests/fuzz/corpus/$name" ]; then cp -r "$root/tests/fuzz/corpus/$name/." "$work/"; fi
  echo "fuzz: $name for ${seconds}s"
  if ! (cd "$work" && "$bin" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 \
        -print_final_stats=0 "$work" >"$work/log" 2>&1); then
    tail -n 60 "$work/log"
    echo "fuzz: $name FAILED"
    status=1
  else
    echo "fuzz: $name ok ($(grep -c '' "$work/log") log lines)"
  fi
  rm -rf "$work"
done
exit $status
