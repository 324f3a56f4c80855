#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in a tree of their own and runs
# each for a bounded time from its seed corpus. The seed of the mutations is
# fixed, so a run explores the same inputs wherever it runs: a slower machine
# only stops earlier along the same sequence.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET=${FUZZ_SECONDS:-20}
BUILD=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOSTREVANE_FUZZ=ON >/dev/null
cmake --build "$BUILD" -j "$(nproc)"
status=0
for target in "$BUILD"/tests/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target"); name=${name#fuzz_}
  corpus=tests/fuzz/corpus/$name
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  echo "fuzzing $name for ${SECONDS_PER_TARGET}s"
  if ! "$target" -seed=1 -max_total_time="$SECONDS_PER_TARGET" -max_len=65536 -print_final_stats=0 \
       -artifact_prefix="$BUILD/crash-$name-" "$work" >"$BUILD/fuzz-$name.log" 2>&1; then
    echo "fuzz target $name failed:"; tail -50 "$BUILD/fuzz-$name.log"; status=1
  fi
  rm -rf "$work"
done
exit $status
