#!/usr/bin/env bash
# Plays a game on the desktops players have and checks what they see. Every
# check looks at a screenshot or at the program's count of frames shown
# (OSTREVANE_FRAME_COUNT), never at what the program prints.
#
#   tests/desktop/run-desktop-checks.sh [BUILD_DIR]
#
# The desktops: Wayland (weston nested in Xvfb through its X11 backend) at
# scale 1 with games of 800 x 600 and 1024 x 768; Wayland at scale 2 with
# the compositor's frame callbacks held back now and then; X11 (Xvfb with
# the openbox window manager) at QT_SCALE_FACTOR=2 with both games, and at
# the fractional scales 1.25 and 1.5 with one game each. For each game: the
# game area shows the first page at the game's size times the scale; a
# click and a key each advance the page; full screen shows the page over the
# display, leaving it puts the game area back exactly where it was, and keys
# still advance; a page with a question and a choice keeps its text and
# items through full screen on and off; minimised, the program shows no frames; shown again, it
# draws again.
set -uo pipefail
cd "$(dirname "$0")/../.."
BUILD=$(realpath "${1:-build/test}")
PROG=$BUILD/src/ostrevane
MAKE_GAME=$BUILD/tests/desktop/make_check_game
FIND=$BUILD/tests/desktop/find_colour
# The helpers of a sanitized build skip the leak scan at their end, which
# costs more than their work.
export ASAN_OPTIONS=detect_leaks=0
for tool in Xvfb weston openbox xdotool import; do
  command -v "$tool" >/dev/null || { echo "desktop checks: $tool is missing (scripts/install-deps.sh)"; exit 1; }
done

WORK=$(mktemp -d /tmp/ostrevane-desktop.XXXXXX)
mkdir -m 700 "$WORK/xdg"
PIDS=()
cleanup() {
  # A compositor may be stopped (the late frame callbacks): it must go on to
  # end.
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; kill -CONT "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

passed=0
failed=0
ok() { echo "  ok: $*"; passed=$((passed + 1)); }
fail() { echo "  FAILED: $*"; failed=$((failed + 1)); }

# The page colours of make_check_game, in page order.
PAGE=("200 40 160" "40 200 80" "40 80 220" "230 150 30" "30 210 210")
WESTON_BACKGROUND="48 48 48"

# Starts Xvfb on a free display of the given size; sets XDISPLAY.
start_xvfb() {
  local numfile=$WORK/display.$RANDOM
  : >"$numfile"
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$numfile" >>"$WORK/xvfb.log" 2>&1 &
  PIDS+=($!)
  for _ in $(seq 100); do [ -s "$numfile" ] && break; sleep 0.1; done
  XDISPLAY=:$(tr -d '\n' <"$numfile")
  [ "$XDISPLAY" != : ]
}

shot() { DISPLAY=$XDISPLAY import -window root "$WORK/shot.png" 2>/dev/null; }
xdo() { DISPLAY=$XDISPLAY xdotool "$@"; }
frames() { local n; n=$(cat "$WORK/frames" 2>/dev/null); echo "${n:-0}"; }

# Waits until page $1's colour fills a box of $2 x $3 at ($4, $5), each within
# $6 pixels ("-" for a position not checked), for at most $7 seconds. BOX
# holds the last box found ("x y width height").
wait_for_page() {
  local deadline=$((SECONDS + $7)) x y w h
  while :; do
    shot
    BOX=$("$FIND" "$WORK/shot.png" ${PAGE[$1]}) || BOX=none
    if [ "$BOX" != none ]; then
      read -r x y w h <<<"$BOX"
      if near "$w" "$2" "$6" && near "$h" "$3" "$6" && { [ "$4" = - ] || near "$x" "$4" "$6"; } &&
         { [ "$5" = - ] || near "$y" "$5" "$6"; }; then
        return 0
      fi
    fi
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.3
  done
}
near() { local d=$(($1 - $2)); [ ${d#-} -le "$3" ]; }
# A logical size or place in device pixels ($1 times the scale $2), and a
# device size in logical pixels.
device() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%d", n * s + 0.5 }'; }
logical() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%d", n / s + 0.5 }'; }

# The pointer leaves for the X screen's corner (outside a nested
# compositor's output) and comes back, so that the compositor sees it enter;
# then a click.
click_at() {
  xdo mousemove "$((XSCREEN_W - 1))" "$((XSCREEN_H - 1))"; sleep 0.2
  xdo mousemove "$1" "$2"; sleep 0.3
  xdo click 1
}
alt_enter() { xdo keydown alt; sleep 0.1; xdo key Return; sleep 0.1; xdo keyup alt; }

# The full-screen view of a W x H game on the display (logical pixels), as
# the program computes it: VIEW="left top width height".
full_screen_view() {
  local sw=$1 sh=$2 w=$3 h=$4 vw vh
  if [ $((4 * sw)) -le $((5 * sh)) ]; then
    vw=$sw; vh=$((sw * 3 / 4)); VIEW="0 $(((sh - vh) / 2)) $vw $vh"
  else
    vh=$sh; vw=$((sh * w / h)); VIEW="$(((sw - vw) / 2)) 0 $vw $vh"
  fi
}

# Starts the program on the game of $1 x $2 (written when missing); PROGRAM
# is its process.
start_program() {
  local game=$WORK/game-$1x$2
  [ -d "$game" ] || "$MAKE_GAME" "$1" "$2" "$game" || return 1
  rm -f "$WORK/frames"
  env "${RUN_ENV[@]}" SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$WORK/xdg" \
    XDG_DATA_HOME="$WORK/data" OSTREVANE_FRAME_COUNT="$WORK/frames" "$PROG" --game "$game" >"$WORK/program.log" 2>&1 &
  PROGRAM=$!
  PIDS+=($PROGRAM)
}
stop_program() { kill "$PROGRAM" 2>/dev/null; wait "$PROGRAM" 2>/dev/null; }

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
  alt_enter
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

cat >"$WORK/weston.ini" <<EOF
[core]
idle-time=0
[shell]
panel-position=none
locking=false
background-color=0xff303030
animation=none
close-animation=none
startup-animation=none
focus-animation=none
EOF

# Wayland at scale 1: weston's output leaves a strip of the X screen below
# it, where the pointer can leave it.
SCREEN_W=1280 SCREEN_H=960 XSCREEN_W=1280 XSCREEN_H=1024
if start_xvfb 1280x1024; then
  DISPLAY=$XDISPLAY XDG_RUNTIME_DIR=$WORK/xdg weston --config="$WORK/weston.ini" --backend=x11-backend.so \
    --width=$SCREEN_W --height=$SCREEN_H --socket=ostrevane-check >"$WORK/weston.log" 2>&1 &
  PIDS+=($!)
  for _ in $(seq 100); do [ -S "$WORK/xdg/ostrevane-check" ] && break; sleep 0.1; done
  sleep 1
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
  DISPLAY=$XDISPLAY XDG_RUNTIME_DIR=$WORK/xdg weston --config="$WORK/weston.ini" --backend=x11-backend.so \
    --width=$((SCREEN_W / 2)) --height=$((SCREEN_H / 2)) --scale=2 --socket=ostrevane-check2 \
    >"$WORK/weston2.log" 2>&1 &
  weston=$!
  PIDS+=($weston)
  for _ in $(seq 100); do [ -S "$WORK/xdg/ostrevane-check2" ] && break; sleep 0.1; done
  sleep 1
  (while kill -STOP "$weston" 2>/dev/null; do sleep 0.15; kill -CONT "$weston"; sleep 0.25; done) &
  stalls=$!
  PIDS+=($stalls)
  RUN_ENV=(-u DISPLAY WAYLAND_DISPLAY=ostrevane-check2 QT_QPA_PLATFORM=wayland)
  echo "Wayland (weston) at scale 2, frame callbacks late, a game of 1024 x 768:"
  check_pages_keep_coming 1024 768 2 2
  kill "$stalls" 2>/dev/null
  wait "$stalls" 2>/dev/null
  kill -CONT "$weston" 2>/dev/null
else
  fail "Xvfb for weston at scale 2 did not start"
fi

# X11 at scale 2.
SCREEN_W=2560 SCREEN_H=1800 XSCREEN_W=2560 XSCREEN_H=1800
if start_xvfb 2560x1800; then
  DISPLAY=$XDISPLAY openbox >"$WORK/openbox.log" 2>&1 &
  PIDS+=($!)
  sleep 1
  RUN_ENV=(DISPLAY="$XDISPLAY" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2)
  MINIMISE=x11_minimise RESTORE=x11_restore
  check_game "X11 at scale 2" 800 600 2
  check_game "X11 at scale 2" 1024 768 2
  check_window_destroyed 800 600 2

  # Fractional scales: the screen in whole logical pixels at both. What is
  # left to check for minimising does not depend on the scale.
  SCREEN_W=2400 SCREEN_H=1800 XSCREEN_W=2400 XSCREEN_H=1800
  if start_xvfb 2400x1800; then
    DISPLAY=$XDISPLAY openbox >"$WORK/openbox2.log" 2>&1 &
    PIDS+=($!)
    sleep 1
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
