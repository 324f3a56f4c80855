#!/usr/bin/env bash
# Prints what leaving full screen shows, on the desktops of the desktop
# checks: for each exit, whether a grab of the screen showed the last
# full-screen picture in the window, and the time from the keys to the
# first grab with the page at the window's size in its place. It never
# fails on the figures.
#
#   scripts/measure-fullscreen-exit.sh [BUILD_DIR] [EXITS]   (default build/measure, 10)
#
# BUILD_DIR must hold the desktop checks' helpers: a release build with the
# tests, as `cmake -S . -B build/measure -G Ninja -DCMAKE_BUILD_TYPE=Release`
# and `cmake --build build/measure` make it (run.sh's build has no tests).
# MEASURE_PROGRAM=/path/to/ostrevane measures that program instead of the
# build's, with the build's helpers: an older build, say, in the same run.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=$(realpath "${1:-build/measure}")
EXITS=${2:-10}
. tests/desktop/desktop-lib.sh
desktop_setup measure-fullscreen-exit
PROG=${MEASURE_PROGRAM:-$PROG}
GAME_W=1024 GAME_H=768

# Plays the game on the desktop now set up and leaves full screen EXITS
# times: $1 the desktop's name, $2 the scale.
measure() {
  local name=$1 s=$2 gw gh x y vx vy vw vh i showed=0 times=()
  echo "$name:"
  start_program $GAME_W $GAME_H || { echo "  the game could not be written"; return; }
  gw=$(device $GAME_W "$s") gh=$(device $GAME_H "$s")
  if ! wait_for_page 0 "$gw" "$gh" - - 0 60; then
    echo "  the game did not show its first page"
    stop_program
    return
  fi
  read -r x y _ _ <<<"$BOX"
  # A click gives the window the keys (and turns the page).
  sleep 1
  click_at $((x + gw / 2)) $((y + gh / 2))
  wait_for_page 1 "$gw" "$gh" "$x" "$y" 0 10 || { echo "  the click did not turn the page"; stop_program; return; }
  full_screen_view "$(logical "$SCREEN_W" "$s")" "$(logical "$SCREEN_H" "$s")" $GAME_W $GAME_H
  read -r vx vy vw vh <<<"$VIEW"
  for i in $(seq "$EXITS"); do
    alt_enter
    if ! wait_for_page 1 "$(device "$vw" "$s")" "$(device "$vh" "$s")" "$(device "$vx" "$s")" "$(device "$vy" "$s")" 4 30; then
      echo "  exit $i: full screen was not reached"
      continue
    fi
    sleep 1
    leave_full_screen_watched 40 $GAME_W $GAME_H "$s" "$x" "$y" "$(device "$vx" "$s")" "$(device "$vy" "$s")"
    echo "  exit $i: the full-screen picture in $SHOWED_FULL of $(wc -l <"$WORK/watch.txt") grabs;" \
      "the page at its size $BACK_MS ms after the keys"
    [ "$SHOWED_FULL" != 0 ] && showed=$((showed + 1))
    [ "$BACK_MS" != never ] && times+=("$BACK_MS")
    wait_for_page 1 "$gw" "$gh" "$x" "$y" 0 30 || echo "  exit $i: the game area did not come back"
    sleep 1
  done
  stop_program
  echo "  $showed of $EXITS exits showed the full-screen picture; the page at its size after (ms):" \
    "$(printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { if (NR) printf "median %d, %d to %d", a[int((NR + 1) / 2)], a[1], a[NR]; else printf "never" }')"
}

SCREEN_W=1280 SCREEN_H=960 XSCREEN_W=1280 XSCREEN_H=1024
start_xvfb 1280x1024 && start_weston $SCREEN_W $SCREEN_H 1 measure-1 || { echo "weston did not start"; exit 1; }
RUN_ENV=(-u DISPLAY WAYLAND_DISPLAY=measure-1 QT_QPA_PLATFORM=wayland)
measure "Wayland (weston) at scale 1" 1

SCREEN_W=2560 SCREEN_H=1920 XSCREEN_W=2560 XSCREEN_H=2020
start_xvfb 2560x2020 && start_weston $((SCREEN_W / 2)) $((SCREEN_H / 2)) 2 measure-2 || { echo "weston did not start"; exit 1; }
RUN_ENV=(-u DISPLAY WAYLAND_DISPLAY=measure-2 QT_QPA_PLATFORM=wayland)
measure "Wayland (weston) at scale 2" 2

SCREEN_W=2560 SCREEN_H=1800 XSCREEN_W=2560 XSCREEN_H=1800
start_xvfb 2560x1800 && start_openbox || { echo "Xvfb did not start"; exit 1; }
RUN_ENV=(DISPLAY="$XDISPLAY" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2)
measure "X11 (openbox) at scale 2" 2

# At 1.5 the screen in whole logical pixels.
SCREEN_W=2400 SCREEN_H=1800 XSCREEN_W=2400 XSCREEN_H=1800
start_xvfb 2400x1800 && start_openbox || { echo "Xvfb did not start"; exit 1; }
RUN_ENV=(DISPLAY="$XDISPLAY" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1.5)
measure "X11 (openbox) at scale 1.5" 1.5
