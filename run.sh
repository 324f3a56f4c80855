#!/usr/bin/env bash
# Installs what is missing, builds a release build and the sample game, and
# plays it. ./run.sh --game DIR plays another game folder.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
BUILD=build/release
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTREVANE_TESTS=OFF >/dev/null
cmake --build "$BUILD"
GAME="$BUILD/demo-game"
ARGS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --game) GAME="$2"; shift 2 ;;
    *) ARGS+=("$1"); shift ;;
  esac
done
exec "$BUILD/src/ostrevane" --game "$GAME" "${ARGS[@]}"
