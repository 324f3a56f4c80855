#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in a tree of their own and runs
# each for a bounded time from its corpus (tests/fuzz/corpus/<name>), one
# a core at a time. A minute a target takes the structured inputs well past
# their headers. The seed of the mutations is fixed, so a run explores the same
# inputs wherever it runs: a slower machine only stops earlier along the
# same sequence (all but the metafile player's, see options_of). No single
# allocation may pass 512 MiB: an input is at most 64 KiB (256 KiB for the
# save files, whose corpus holds whole saves the program wrote), and
# whatever asks for more has trusted a size it read.
#
#   scripts/run-fuzzers.sh [SECONDS_PER_TARGET [TARGET...]]
#
# Without a time given (argument or FUZZ_SECONDS), the run takes about five
# minutes whatever the machine: a minute a target where there are cores for
# it, less on a small machine, never under 20 s a target.
#
# For example a long run of the save readers, an hour each:
#   scripts/run-fuzzers.sh 3600 slot_scan save_image global_save
# Each target's count of executions is printed at its end.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET=${1:-${FUZZ_SECONDS:-}}
[ $# -gt 0 ] && shift
ONLY=("$@")
PARALLEL=${FUZZ_JOBS:-$(nproc)}
BUILD=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOSTREVANE_FUZZ=ON >/dev/null
cmake --build "$BUILD" -j "$(nproc)"

# The longest input of a target.
max_len_of() {
  case $1 in
    slot_scan | save_image | global_save) echo 262144 ;;
    *) echo 65536 ;;
  esac
}

# A target's options of its own.
options_of() {
  case $1 in
    # The metafile player's hostile seeds (clips of a quarter of a million
    # rectangles, paths of a million points) and what is made from them
    # take a second an input where the others take a millisecond: the quick
    # inputs are chosen more often, up to thirty times, which runs thirty
    # times the inputs in the same time. Which inputs come next then
    # depends on the machine's speed.
    metafile_player) echo -entropic_scale_per_exec_time=1 ;;
  esac
}

# Runs one target; its outcome goes to $BUILD/fuzz-<name>.status.
run_target() {
  local target=$1 name=$2
  local corpus=tests/fuzz/corpus/$name work runs
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  # The system libraries' own leaks (a font library's first lookup) are
  # left out as in the tests. Undefined behaviour stops the run with its
  # stack, as in the tests; a sanitizer's report that got through all the
  # same (a part built without the flags) fails the target too.
  if LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
     UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
     "$target" -seed=1 -max_total_time="$SECONDS_PER_TARGET" -max_len="$(max_len_of "$name")" -malloc_limit_mb=512 \
       $(options_of "$name") -print_final_stats=1 -artifact_prefix="$BUILD/crash-$name-" "$work" >"$BUILD/fuzz-$name.log" 2>&1 &&
     ! grep -q 'runtime error:' "$BUILD/fuzz-$name.log"; then
    echo ok >"$BUILD/fuzz-$name.status"
  else
    echo failed >"$BUILD/fuzz-$name.status"
  fi
  runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$BUILD/fuzz-$name.log")
  echo "fuzzed $name: ${runs:-?} executions in ${SECONDS_PER_TARGET}s"
  rm -rf "$work"
}

# The targets are this build's, one a source: a binary left in the tree by
# an earlier build of a target since removed is not run.
names=()
for source in tests/fuzz/fuzz_*.cpp; do
  name=$(basename "$source" .cpp); name=${name#fuzz_}
  if [ ${#ONLY[@]} -gt 0 ] && [[ " ${ONLY[*]} " != *" $name "* ]]; then continue; fi
  [ -x "$BUILD/tests/fuzz/fuzz_$name" ] || { echo "fuzz target $name was not built"; exit 1; }
  names+=("$name")
done
[ ${#names[@]} -gt 0 ] || { echo "no fuzz targets in $BUILD"; exit 1; }
if [ -z "$SECONDS_PER_TARGET" ]; then
  SECONDS_PER_TARGET=$(( 300 * PARALLEL / ${#names[@]} ))
  [ "$SECONDS_PER_TARGET" -gt 60 ] && SECONDS_PER_TARGET=60
  [ "$SECONDS_PER_TARGET" -lt 20 ] && SECONDS_PER_TARGET=20
fi

for name in "${names[@]}"; do
  target=$BUILD/tests/fuzz/fuzz_$name
  rm -f "$BUILD/fuzz-$name.status"
  echo "fuzzing $name for ${SECONDS_PER_TARGET}s"
  run_target "$target" "$name" &
  while [ "$(jobs -rp | wc -l)" -ge "$PARALLEL" ]; do wait -n || true; done
done
wait

status=0
for name in "${names[@]}"; do
  if [ "$(cat "$BUILD/fuzz-$name.status" 2>/dev/null)" != ok ]; then
    echo "fuzz target $name failed:"; tail -50 "$BUILD/fuzz-$name.log"; status=1
  fi
done
exit $status
