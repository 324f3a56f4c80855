#!/usr/bin/env bash
# Prints what the program holds in memory at named moments of the sample
# game, played under Xvfb on Mesa's software renderer, beside its floor.
# It never fails on the figures; it stops only when the game does not play.
#
#   scripts/measure-memory.sh [BUILD_DIR]     (default build/release)
#
# Figures come from the process's /proc/<pid>/smaps_rollup: "anonymous" is
# the heap, private maps and the renderer's textures; "resident" counts the
# mapped libraries as well. The moments are told by the program through
# OSTREVANE_MOMENTS (src/platform/sys/Moments.h); each figure is read a
# little after its moment, once the screen is still.
#
# The floor of the first page: the minimal GL program of the game's window
# size under the same driver (bench_window_floor) plus the pictures on the
# screen at width x height x 4 bytes each.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(realpath "${1:-build/release}")
. scripts/lib/measure-setup.sh
measure_setup measure-memory
command -v xdotool >/dev/null || { echo "measure-memory: xdotool is missing"; exit 1; }
export SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR=$WORK
mkdir -p "$WORK/xdg"

# kB of a field of smaps_rollup.
field() { awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/smaps_rollup"; }
heap() { awk '/\[heap\]/ { h = 1; next } /^[0-9a-f]+-/ { h = 0 } h && $1 == "Rss:" { print $2 }' "/proc/$1/smaps"; }
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
# Waits (at most $2 seconds) until the moments file $1 has $3 lines naming $4.
wait_moment() {
  local deadline=$((SECONDS + $2))
  local n
  while n=$(grep -c " $4\$" "$1" 2>/dev/null) || true; [ "${n:-0}" -lt "$3" ]; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.1
  done
}

# The floor program at the game's size.
OSTREVANE_MOMENTS=$WORK/floor.moments "$FLOOR" 1024 768 >"$WORK/floor.log" 2>&1 &
FP=$!
PIDS+=($FP)
wait_moment "$WORK/floor.moments" 20 1 first-frame || { echo "measure-memory: the floor program showed nothing"; exit 1; }
sleep 1
FLOOR_ANON=$(field $FP Anonymous)
kill $FP

cp -r "$GAME_SRC" "$WORK/game"
OSTREVANE_MOMENTS=$WORK/game.moments "$PROG" --game "$WORK/game" >"$WORK/game.log" 2>&1 &
GP=$!
PIDS+=($GP)
wait_moment "$WORK/game.moments" 30 1 page-wait || { echo "measure-memory: the game never waited on its first page"; cat "$WORK/game.log"; exit 1; }
sleep 1.5
ANON=$(field $GP Anonymous)
RSS=$(field $GP Rss)
HEAP=$(heap $GP)

# The sample game's first page: the sky (1024 x 768), the figure (320 x
# 560) with its eyes (96 x 24), the message window's panel (1000 x 200)
# and text surface (the screen's size), seven buttons (76 x 30) and the
# wait icon (24 x 24).
PICTURES_KB=$(( (1024 * 768 + 320 * 560 + 96 * 24 + 1000 * 200 + 1024 * 768 + 7 * 76 * 30 + 24 * 24) * 4 / 1024 ))
echo "first page waiting: anonymous $(mb "$ANON") MB (heap $(mb "$HEAP") MB) of $(mb "$RSS") MB resident"
echo "  floor: $(mb $((FLOOR_ANON + PICTURES_KB))) MB = minimal GL window $(mb "$FLOOR_ANON") MB + pictures on screen $(mb "$PICTURES_KB") MB"
echo "  ratio to the floor: $(awk -v a="$ANON" -v f=$((FLOOR_ANON + PICTURES_KB)) 'BEGIN { printf "%.2f", a / f }')"
