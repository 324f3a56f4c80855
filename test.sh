#!/usr/bin/env bash
# Installs what is missing, builds the test build (AddressSanitizer and
# UndefinedBehaviorSanitizer), runs every test with ctest, then runs each
# fuzz target briefly from its seed corpus.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
JOBS=$(nproc)

BUILD=build/test
# The benchmarks are built too (not run), so that a change cannot leave one
# behind without a failing build.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREVANE_SANITIZE=ON -DOSTREVANE_BENCH=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS"
# Window and dialog tests need an X server; everything runs under one.
# This machine has all that any test needs (a display, OpenGL through Mesa,
# a sound driver, a mount namespace): a test that skips fails here.
export OSTREVANE_NO_SKIPS=1
xvfb-run -a -s '-screen 0 1280x1024x24' ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS"

# The program on the desktops players have: Wayland (weston) and X11 at a
# display scale of 2, games of two sizes, checked by screenshots and by the
# program's count of frames shown.
tests/desktop/run-desktop-checks.sh "$BUILD"

# A long evening of play, two minutes of it: the sample game played with
# saves, loads, quick saves, skips and the history; the memory must hold
# steady after the first minute and every save made must load.
scripts/soak.sh 120 "$BUILD"

# The stream workers, the movie decoder threads and the save writer under
# ThreadSanitizer, in a tree of their own.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREVANE_TSAN=ON >/dev/null
cmake --build build/tsan -j "$JOBS" --target test_audio_tsan test_media_tsan test_save_tsan
TSAN_OPTIONS=halt_on_error=1 SDL_AUDIODRIVER=dummy build/tsan/test_audio_tsan
TSAN_OPTIONS=halt_on_error=1 SDL_AUDIODRIVER=dummy build/tsan/test_media_tsan
TSAN_OPTIONS=halt_on_error=1 build/tsan/test_save_tsan

./scripts/run-fuzzers.sh
