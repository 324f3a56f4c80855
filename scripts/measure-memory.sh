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
#
# Then the load screen (the slot screen with both pages) is opened and left
# four times, with a save in each of its 100 slots, and the anonymous memory
# is printed before each opening, while the screen is open and after it was
# left, beside the screen's floor: the thumbnails of the slots as stored
# (57,600 bytes each) and the screen's pictures. Then the same again once
# the game holds its movie (the page after the choice).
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
# The same with its sign.
smb() { awk -v k="$1" 'BEGIN { printf "%+.1f", k / 1024 }'; }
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

# --- The slot screen --------------------------------------------------------

# The game window (the one of the game's size), and a click at game pixels.
WIN=$(xdotool search --onlyvisible --pid $GP 2>/dev/null | while read -r w; do
  xdotool getwindowgeometry "$w" | grep -q 'Geometry: 1024x768' && echo "$w"; done | head -1)
[ -n "$WIN" ] || { echo "measure-memory: the game's window was not found"; exit 1; }
click() { xdotool mousemove --window "$WIN" "$1" "$2" click "$3"; }
# The message window's buttons (demo_save.cpp): quick save and load.
QUICK_SAVE=(626 745) LOAD=(542 745)

# One quick save, copied into every slot of both pages.
click "${QUICK_SAVE[@]}" 1
for _ in $(seq 100); do [ -s "$WORK/game/Qsave00.dat" ] && break; sleep 0.1; done
[ -s "$WORK/game/Qsave00.dat" ] || { echo "measure-memory: the quick save wrote nothing"; exit 1; }
sleep 0.5
for n in $(seq -w 0 49); do
  [ "$n" = 00 ] || cp "$WORK/game/Qsave00.dat" "$WORK/game/Qsave$n.dat"
  cp "$WORK/game/Qsave00.dat" "$WORK/game/save$n.dat"
done
sleep 1

# The load screen's pictures (demo_save.cpp): the background and the two
# page frames (1024 x 768), the scroll bar (16 x 768) and its thumb
# (16 x 64), the two tabs (160 x 46), the highlight (489 x 150), the corner
# (32 x 32) and the entries on the screen at once, two columns of five rows
# (489 x 150 each); and the 100 slots' thumbnails as stored.
SCREEN_KB=$(( (3 * 1024 * 768 + 16 * 768 + 16 * 64 + 2 * 160 * 46 + 489 * 150 + 32 * 32 + 10 * 489 * 150) * 4 / 1024 ))
THUMBS_KB=$(( 100 * 57600 / 1024 ))
# Opens and leaves the load screen four times; prints the anonymous memory
# (and the resident) before, while open and after leaving each time.
four_openings() {
  local first= before open after rss_before rss_open rss_after
  echo "load screen (100 saves) opened and left four times, $1: anonymous MB before / open / after leaving (resident)"
  for i in 1 2 3 4; do
    before=$(field $GP Anonymous)
    rss_before=$(field $GP Rss)
    [ -n "$first" ] || first=$before
    click "${LOAD[@]}" 1
    OPENINGS=$((OPENINGS + 1))
    wait_moment "$WORK/game.moments" 20 $OPENINGS slot-screen-open || { echo "measure-memory: the load screen did not open"; exit 1; }
    sleep 1.5
    open=$(field $GP Anonymous)
    rss_open=$(field $GP Rss)
    click 512 400 3
    wait_moment "$WORK/game.moments" 20 $OPENINGS slot-screen-left || { echo "measure-memory: the load screen was not left"; exit 1; }
    # Textures locked again as the page comes back keep their copies for a
    # second (GlDevice's kCopyIdleMs).
    sleep 3
    after=$(field $GP Anonymous)
    rss_after=$(field $GP Rss)
    echo "  opening $i: $(mb "$before") / $(mb "$open") ($(smb $((open - before)))) / $(mb "$after") (kept $(smb $((after - before))), since the first $(smb $((after - first))))   resident $(mb "$rss_before") / $(mb "$rss_open") / $(mb "$rss_after")"
  done
  echo "  floor while open: $(mb $((THUMBS_KB + SCREEN_KB))) MB = thumbnails $(mb "$THUMBS_KB") MB + the screen's pictures $(mb "$SCREEN_KB") MB; after leaving: 0"
}
OPENINGS=0
four_openings "at the first page"

# Then with a movie held: the pages up to the choice, the first place (its
# number key), its page, and the page where the lantern movie plays; each
# step is given the time to type its page.
for _ in 1 2 3 4; do
  click 512 300 1
  sleep 3
done
xdotool windowfocus --sync "$WIN" key 1
sleep 3
click 512 300 1
sleep 4
four_openings "with the movie on its layer"
