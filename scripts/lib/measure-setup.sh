# Sourced by the measuring scripts: checks that the program, the floor
# program and the sample game were built, then starts Xvfb in a work folder
# that goes at exit. Sets PROG, FLOOR, GAME_SRC, WORK, PIDS and DISPLAY.
# $1 names the script in its messages; BUILD is the build folder.
measure_setup() {
  local name=$1 f
  PROG=$BUILD/src/ostrevane
  FLOOR=$BUILD/bench/bench_window_floor
  GAME_SRC=$BUILD/demo-game
  for f in "$PROG" "$FLOOR" "$GAME_SRC/Arc00.dat"; do
    [ -e "$f" ] || { echo "$name: $f is missing (build with -DOSTREVANE_BENCH=ON)"; exit 1; }
  done
  command -v Xvfb >/dev/null || { echo "$name: Xvfb is missing"; exit 1; }

  WORK=$(mktemp -d "/tmp/ostrevane-$name.XXXXXX")
  PIDS=()
  trap measure_cleanup EXIT

  : >"$WORK/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" >>"$WORK/xvfb.log" 2>&1 &
  PIDS+=($!)
  for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(tr -d '\n' <"$WORK/display")
}
# Under set -e a process already gone (its kill fails) would end the
# clean-up early, leave the work folder behind and fail the script.
measure_cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
