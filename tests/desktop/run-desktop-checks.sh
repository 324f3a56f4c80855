#!/usr/bin/env bash
# Plays a game on the desktops players have and checks what they see. Every
# check looks at a screenshot or at the program's count of frames shown
# (OSTREVANE_FRAME_COUNT), never at what the program prints.
#
#   tests/desktop/run-desktop-checks.sh [BUILD_DIR]
#
# The desktops: Wayland (weston nested in Xvfb through its X11 backend) at
# scale 1 with games of 800 x 600 and 1024 x 768; Wayland at scale 2 with
# the compositor's frame callbacks held back now and then, then on time
# with one game; X11 (Xvfb with the openbox window manager) at
# QT_SCALE_FACTOR=2 with both games, and at the fractional scales 1.25 and
# 1.5 with one game each. For each game: the game area shows the first page
# at the game's size times the scale; a click and a key each advance the
# page; full screen shows the page over the display; leaving it, the window
# never shows the full-screen picture (grabs every 150 ms for three
# seconds) and the game area is back exactly where it was; keys still
# advance; a page with a question and a choice keeps its text and items
# through full screen on and off; minimised, the program shows no frames;
# shown again, it draws again.
set -uo pipefail
cd "$(dirname "$0")/../.."
BUILD=$(realpath "${1:-build/test}")
. tests/desktop/desktop-lib.sh
desktop_setup "desktop checks"

passed=0
failed=0
ok() { echo "  ok: $*"; passed=$((passed + 1)); }
fail() { echo "  FAILED: $*"; failed=$((failed + 1)); }

# Plays one game: $1 the desktop's name, $2 $3 the game's size, $4 the scale.
# MINIMISE and RESTORE are the desktop's ways (empty: not tried); RUN_ENV
# its environment.
check_game() {
  local name=$1 w=$2 h=$3 s=$4
  echo "$name, a game of $w x $h:"
  start_program "$w" "$h" || { fail "the game could not be written"; return; }
  local gw gh
  gw=$(device "$w" "$s") gh=$(device "$h" "$s")
  if ! wait_for_page 0 "$gw" "$gh" - - 0 60; then
    fail "the game area shows the first page at $gw x $gh (found: $BOX)"
    tail -5 "$WORK/program.log"
    stop_program
    return
  fi
  ok "the game area shows the scene at $w x $h times $s"
  local window=$BOX x y
  read -r x y _ _ <<<"$window"
  local cx=$((x + gw / 2)) cy=$((y + gh / 2))

  # Let the page's one character finish before the click turns the page.
  sleep 1
  click_at "$cx" "$cy"
  wait_for_page 1 "$gw" "$gh" "$x" "$y" 0 10 && ok "a click advances the page" || fail "a click advances the page"
  sleep 1
  xdo key Return
  wait_for_page 2 "$gw" "$gh" "$x" "$y" 0 10 && ok "a key advances the page" || fail "a key advances the page"

  full_screen_view "$(logical "$SCREEN_W" "$s")" "$(logical "$SCREEN_H" "$s")" "$w" "$h"
  local vx vy vw vh
  read -r vx vy vw vh <<<"$VIEW"
  alt_enter
  # The view's edges are filtered into the black around it. The window's
  # graphics are made again at the display's size, which a sanitized build
  # on a busy machine takes seconds to do.
  wait_for_page 2 "$(device "$vw" "$s")" "$(device "$vh" "$s")" "$(device "$vx" "$s")" "$(device "$vy" "$s")" 4 30 &&
    ok "full screen shows the page over the display" ||
    fail "full screen shows the page in the ${vw}x${vh}+${vx}+${vy} view (found: $BOX)"
  # Leaving, the window shows the page at its own size from the first
  # picture on: never the last full-screen picture, cut by the window.
  leave_full_screen_watched 150 "$w" "$h" "$s" "$x" "$y" "$(device "$vx" "$s")" "$(device "$vy" "$s")"
  [ "$SHOWED_FULL" = 0 ] &&
    ok "leaving full screen never shows the full-screen picture in the window (the page at its size $BACK_MS ms after the keys)" ||
    fail "leaving full screen showed the full-screen picture in the window in $SHOWED_FULL of $(wc -l <"$WORK/watch.txt") grabs"
  wait_for_page 2 "$gw" "$gh" "$x" "$y" 0 30 &&
    ok "leaving full screen puts the game area back as it was" ||
    fail "leaving full screen puts the game area back at $window (found: $BOX)"
  sleep 0.5
  xdo key Return
  wait_for_page 3 "$gw" "$gh" "$x" "$y" 0 10 && ok "keys still advance after full screen" ||
    fail "keys still advance after full screen"

  # Page 3 asks a question with a choice of two items, white on the page:
  # full screen on and off must leave the text and the items as they were.
  # (The pointer goes away from the items, which it would light up.)
  xdo mousemove "$((XSCREEN_W - 1))" "$((XSCREEN_H - 1))"
  sleep 1
  shot
  local text
  text=$("$FIND" "$WORK/shot.png" 255 255 255 "$x" "$y" "$gw" "$gh") || text=none
  alt_enter
  wait_for_page 3 "$(device "$vw" "$s")" "$(device "$vh" "$s")" "$(device "$vx" "$s")" "$(device "$vy" "$s")" 4 30
  sleep 0.5
  shot
  local full
  full=$("$FIND" "$WORK/shot.png" 255 255 255) || full=none
  alt_enter
  wait_for_page 3 "$gw" "$gh" "$x" "$y" 0 30
  sleep 0.5
  shot
  local after
  after=$("$FIND" "$WORK/shot.png" 255 255 255 "$x" "$y" "$gw" "$gh") || after=none
  [ "$text" != none ] && [ "$full" != none ] && [ "$after" = "$text" ] &&
    ok "the question and the choice's items stay through full screen on and off" ||
    fail "the question and the choice's items stay through full screen on and off (text at $text, in full screen $full, after $after)"

  if [ -z "$MINIMISE" ]; then
    stop_program
    return
  fi
  $MINIMISE "$x" "$y" "$gw"
  sleep 1.5
  local before after
  before=$(frames); sleep 1.5; after=$(frames)
  [ "$before" -gt 0 ] && [ "$before" = "$after" ] && ok "a minimised window shows no frames" ||
    fail "a minimised window shows no frames ($before, then $after)"
  $RESTORE
  sleep 2
  [ "$(frames)" -gt "$after" ] && ok "shown again, the window draws again" ||
    fail "shown again, the window draws again (still $(frames) frames)"

  stop_program
}

# Starts the game of $1 x $2 at scale $3, $4 times, and clicks through its
# pages on each start: every page must be shown and the count of frames
# shown must rise with each. (Run while the compositor holds its frame
# callbacks back: the toolkit then takes the game area as hidden for a
# while, and the game area must come back every time.)
check_pages_keep_coming() {
  local w=$1 h=$2 s=$3 starts=$4 gw gh start page before
  gw=$(device "$w" "$s") gh=$(device "$h" "$s")
  for start in $(seq "$starts"); do
    start_program "$w" "$h" || { fail "the game could not be written"; return; }
    if ! wait_for_page 0 "$gw" "$gh" - - 0 60; then
      fail "start $start: the game area shows the first page at $gw x $gh (found: $BOX, $(frames) frames)"
      stop_program
      continue
    fi
    local x y shown=1
    read -r x y _ _ <<<"$BOX"
    for page in 1 2; do
      sleep 1
      before=$(frames)
      click_at "$((x + gw / 2))" "$((y + gh / 2))"
      if ! wait_for_page "$page" "$gw" "$gh" "$x" "$y" 0 15 || [ "$(frames)" -le "$before" ]; then
        fail "start $start: click $page shows page $page (found: $BOX, frames $before then $(frames))"
        shown=0
        break
      fi
    done
    [ $shown = 1 ] && ok "start $start: the game area shows every page as the clicks come"
    stop_program
  done
}

# X11: the game's window destroyed by another program (as `xdotool
# windowclose` does, with no question asked) ends the program, which leaves
# no process behind.
check_window_destroyed() {
  local w=$1 h=$2 s=$3 gw gh status
  echo "X11, the window destroyed from outside, a game of $w x $h:"
  gw=$(device "$w" "$s") gh=$(device "$h" "$s")
  start_program "$w" "$h" || { fail "the game could not be written"; return; }
  if ! wait_for_page 0 "$gw" "$gh" - - 0 60; then
    fail "the game area shows the first page (found: $BOX)"
    stop_program
    return
  fi
  xdo windowclose "$(xdo search --name '^DesktopCheck$' | head -1)"
  for _ in $(seq 50); do kill -0 "$PROGRAM" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$PROGRAM" 2>/dev/null; then
    fail "the program still runs 5 s after its window was destroyed"
    stop_program
    return
  fi
  wait "$PROGRAM"
  status=$?
  if [ "$status" -eq 0 ]; then ok "the program ends when its window is destroyed"
  else fail "the program ended with status $status when its window was destroyed"; fi
}

# X11: the window manager minimises and shows the window again.
x11_minimise() { xdo windowminimize "$(xdo search --name '^DesktopCheck$' | head -1)"; }
x11_restore() { xdo windowactivate "$(xdo search --name '^DesktopCheck$' | head -1)" 2>/dev/null; }
# Wayland: the window's own minimise button (the toolkit draws the frame,
# the button third from the right, 15 pixels below the frame's top, 58 left
# of the game area's right edge); the compositor's window switcher shows it
# again.
wayland_minimise() {
  local x=$1 y=$2 gw=$3 top bx
  bx=$((x + gw - 58))
  read -r _ top _ th <<<"$("$FIND" "$WORK/shot.png" $WESTON_BACKGROUND "$bx" 0 1 "$y")"
  click_at "$bx" "$((top + th + 15))"
}
wayland_restore() { xdo keydown super; sleep 0.1; xdo key Tab; sleep 0.2; xdo keyup super; }

echo "Desktop checks"

# Wayland at scale 1: weston's output leaves a strip of the X screen below
# it, where the pointer can leave it.
SCREEN_W=1280 SCREEN_H=960 XSCREEN_W=1280 XSCREEN_H=1024
if start_xvfb 1280x1024; then
  start_weston $SCREEN_W $SCREEN_H 1 ostrevane-check
  RUN_ENV=(-u DISPLAY WAYLAND_DISPLAY=ostrevane-check QT_QPA_PLATFORM=wayland)
  MINIMISE=wayland_minimise RESTORE=wayland_restore
  check_game "Wayland (weston)" 800 600 1
  check_game "Wayland (weston)" 1024 768 1
else
  fail "Xvfb for weston did not start"
fi

# Wayland at scale 2, the game area 2048 x 1536 device pixels. The
# compositor is stopped for 150 ms every 400 ms, as one that renders large
# surfaces slowly is late with its frame callbacks; the first start on such
# a desktop has shown the fault of a game area left grey for good.
SCREEN_W=2560 SCREEN_H=1920 XSCREEN_W=2560 XSCREEN_H=2020
if start_xvfb 2560x2020; then
  start_weston $((SCREEN_W / 2)) $((SCREEN_H / 2)) 2 ostrevane-check2
  weston=$WESTON
  (while kill -STOP "$weston" 2>/dev/null; do sleep 0.15; kill -CONT "$weston"; sleep 0.25; done) &
  stalls=$!
  PIDS+=($stalls)
  RUN_ENV=(-u DISPLAY WAYLAND_DISPLAY=ostrevane-check2 QT_QPA_PLATFORM=wayland)
  echo "Wayland (weston) at scale 2, frame callbacks late, a game of 1024 x 768:"
  check_pages_keep_coming 1024 768 2 2
  kill "$stalls" 2>/dev/null
  wait "$stalls" 2>/dev/null
  kill -CONT "$weston" 2>/dev/null
  # The compositor on time again: a whole game at scale 2, full screen and
  # its way back among it.
  MINIMISE=
  check_game "Wayland (weston) at scale 2" 1024 768 2
else
  fail "Xvfb for weston at scale 2 did not start"
fi

# X11 at scale 2.
SCREEN_W=2560 SCREEN_H=1800 XSCREEN_W=2560 XSCREEN_H=1800
if start_xvfb 2560x1800; then
  start_openbox
  RUN_ENV=(DISPLAY="$XDISPLAY" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2)
  MINIMISE=x11_minimise RESTORE=x11_restore
  check_game "X11 at scale 2" 800 600 2
  check_game "X11 at scale 2" 1024 768 2
  check_window_destroyed 800 600 2

  # Fractional scales: the screen in whole logical pixels at both. What is
  # left to check for minimising does not depend on the scale.
  SCREEN_W=2400 SCREEN_H=1800 XSCREEN_W=2400 XSCREEN_H=1800
  if start_xvfb 2400x1800; then
    start_openbox
    MINIMISE=
    RUN_ENV=(DISPLAY="$XDISPLAY" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1.25)
    check_game "X11 at scale 1.25" 800 600 1.25
    RUN_ENV=(DISPLAY="$XDISPLAY" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1.5)
    check_game "X11 at scale 1.5" 1024 768 1.5
  else
    fail "Xvfb for X11 at fractional scales did not start"
  fi
else
  fail "Xvfb for X11 did not start"
fi

echo "desktop: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
