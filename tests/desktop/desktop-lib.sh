# Sourced by the desktop checks (run-desktop-checks.sh) and by
# scripts/measure-fullscreen-exit.sh: desktops to play the check game on,
# and the ways a player looks at it and acts on it. The caller sets BUILD
# and calls desktop_setup; every check looks at a screenshot or at the
# program's count of frames shown, never at what the program prints.

# The page colours of make_check_game, in page order, and its corner
# square's colour and side.
PAGE=("200 40 160" "40 200 80" "40 80 220" "230 150 30" "30 210 210")
CORNER="250 20 20"
CORNER_SIDE=40
WESTON_BACKGROUND="48 48 48"

# Checks the tools and helpers, makes the work folder (gone at exit) and
# writes the compositor's settings. Sets PROG, MAKE_GAME, FIND, WATCH,
# WORK and PIDS. $1 names the caller in its messages.
desktop_setup() {
  local tool
  PROG=$BUILD/src/ostrevane
  MAKE_GAME=$BUILD/tests/desktop/make_check_game
  FIND=$BUILD/tests/desktop/find_colour
  WATCH=$BUILD/tests/desktop/watch_colour
  for tool in Xvfb weston openbox xdotool import; do
    command -v "$tool" >/dev/null || { echo "$1: $tool is missing (scripts/install-deps.sh)"; exit 1; }
  done
  for tool in "$PROG" "$MAKE_GAME" "$FIND" "$WATCH"; do
    [ -x "$tool" ] || { echo "$1: $tool is missing (a build with the tests)"; exit 1; }
  done
  # The helpers of a sanitized build skip the leak scan at their end, which
  # costs more than their work.
  export ASAN_OPTIONS=detect_leaks=0
  WORK=$(mktemp -d /tmp/ostrevane-desktop.XXXXXX)
  mkdir -m 700 "$WORK/xdg"
  PIDS=()
  trap desktop_cleanup EXIT
  cat >"$WORK/weston.ini" <<EOI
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
EOI
}
desktop_cleanup() {
  # A compositor may be stopped (the late frame callbacks): it must go on to
  # end.
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; kill -CONT "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$WORK"
}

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

# Starts weston nested in the X display, $1 x $2 logical pixels at scale
# $3, on the socket $4; sets WESTON (its process).
start_weston() {
  DISPLAY=$XDISPLAY XDG_RUNTIME_DIR=$WORK/xdg weston --config="$WORK/weston.ini" --backend=x11-backend.so \
    --width="$1" --height="$2" --scale="$3" --socket="$4" >>"$WORK/weston.log" 2>&1 &
  WESTON=$!
  PIDS+=($WESTON)
  for _ in $(seq 100); do [ -S "$WORK/xdg/$4" ] && break; sleep 0.1; done
  sleep 1
}

# Starts openbox on the X display.
start_openbox() {
  DISPLAY=$XDISPLAY openbox >>"$WORK/openbox.log" 2>&1 &
  PIDS+=($!)
  sleep 1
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
# Alt+Enter; KEYS_AT is when the Return key went (ms since the epoch).
alt_enter() {
  xdo keydown alt; sleep 0.1
  xdo key Return
  KEYS_AT=$(date +%s%3N)
  sleep 0.1; xdo keyup alt
}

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
# is its process. RUN_ENV is the desktop's environment.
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

# Leaves full screen (Alt+Enter) while grabbing the screen every $1 ms for
# three seconds, and reads the corner square in each grab. The game of
# $2 x $3 at scale $4 has its game area at ($5, $6) in the window and its
# view at ($7, $8) in full screen (device pixels). Sets
# SHOWED_FULL to the grabs that showed the full-screen picture in the
# window (the square larger than the window's, away from the view's
# corner), and BACK_MS to the time from the keys to the first grab with
# the square at the window's size in the game area's corner ("never").
leave_full_screen_watched() {
  local interval=$1 s=$4 x=$5 y=$6 vx=$7 vy=$8 side watcher
  side=$(device "$CORNER_SIDE" "$s")
  DISPLAY=$XDISPLAY "$WATCH" 3000 "$interval" $CORNER >"$WORK/watch.txt" 2>>"$WORK/watch.log" &
  watcher=$!
  # Its first grab shows full screen.
  sleep 0.3
  alt_enter
  wait "$watcher"
  read -r SHOWED_FULL BACK_MS < <(awk -v keys="$KEYS_AT" -v x="$x" -v y="$y" -v side="$side" -v vx="$vx" \
    -v vy="$vy" '
    function near(a, b, d) { return a - b <= d && b - a <= d }
    $2 == "none" { next }
    {
      if ($4 > side + 3 && !(near($2, vx, 3) && near($3, vy, 3))) ++showed
      if (back == "" && $1 >= keys && near($2, x, 1) && near($3, y, 1) && near($4, side, 2)) back = $1 - keys
    }
    END { print showed + 0, (back == "" ? "never" : back) }' "$WORK/watch.txt")
}
