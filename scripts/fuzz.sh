#!/usr/bin/env bash
# Fuzzes the parsers of untrusted input for SECONDS each (default 60), one target after the other, built
# with the fuzz preset. Each run starts from the target's corpus in fuzz/corpus/<target>; what it adds is
# kept in build/fuzz/corpus/<target>, and an input that fails is written to build/fuzz/findings/<target>.
# Ends non-zero when any target found something.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]        (all targets: fuzz/*_fuzzer.cpp)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
[ $# -gt 0 ] && shift
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

targets=("$@")
if ((${#targets[@]} == 0)); then
  for source in fuzz/*_fuzzer.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
status=0
for target in "${targets[@]}"; do
  found="build/fuzz/corpus/$target" findings="build/fuzz/findings/$target"
  mkdir -p "$found" "$findings"
  echo "== $target: $seconds s"
  # The first corpus folder receives what the run finds; the seeds in the repository are only read. A unit
  # is a hang after a minute: under the sanitizers, on a shared machine, a bounded one can take seconds.
  "build/fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$found" "fuzz/corpus/$target" || status=1
done
exit "$status"
