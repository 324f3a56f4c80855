#!/usr/bin/env bash
# Prints where the start-up of the sample game goes, under Xvfb on Mesa's
# software renderer, beside its floor: a minimal GL program that opens a
# window of the game's size and clears it (bench_window_floor). It never
# fails on the figures; it stops only when the game does not start.
#
#   scripts/measure-startup.sh [BUILD_DIR] [RUNS]   (default build/release, 7)
#
# The program notes the end of each step through OSTREVANE_MOMENTS
# (src/platform/sys/Moments.h); the launch is taken just before each run.
# Each step's figure is the median over the runs, and so is the count of
# shared libraries each program has mapped when its first picture is shown.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(realpath "${1:-build/release}")
RUNS=${2:-7}
. scripts/lib/measure-setup.sh
measure_setup measure-startup
export SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR=$WORK XDG_DATA_HOME=$WORK/xdg
chmod 700 "$WORK"
cp -r "$GAME_SRC" "$WORK/game"

# Runs "$@" until the moments file names $2, then ends it; prints the
# moments file with the launch as its first line, and notes in
# $WORK/$1.libraries how many shared libraries it had mapped by then.
run() {
  local label=$1 wanted=$2 moments=$WORK/run.moments
  shift 2
  : >"$moments"
  echo "$(date +%s%N) launch" >"$WORK/launch"
  OSTREVANE_MOMENTS=$moments "$@" >>"$WORK/run.log" 2>&1 &
  local pid=$!
  for _ in $(seq 300); do grep -q " $wanted\$" "$moments" && break; sleep 0.02; done
  # The shared libraries mapped at that moment, one line a run.
  grep -oE '/[^ ]+\.so(\.[0-9]+)*$' "/proc/$pid/maps" 2>/dev/null | sort -u | wc -l >>"$WORK/$label.libraries"
  kill $pid 2>/dev/null; wait $pid 2>/dev/null || true
  grep -q " $wanted\$" "$moments" || { echo "measure-startup: no $wanted"; tail "$WORK/run.log"; exit 1; }
  cat "$WORK/launch" "$moments"
}

# Milliseconds from the launch to each moment, one "name ms" line each, over
# all runs; then the median per name in the order given.
medians() {
  awk 'NR == FNR { order[++n] = $1; next }
       $2 == "launch" { t0 = $1; next }
       { v[$2] = v[$2] " " ($1 - t0) / 1e6 }
       END {
         for (k = 1; k <= n; ++k) {
           name = order[k]; c = split(v[name], a, " ");
           if (c == 0) continue;
           for (i = 1; i <= c; ++i) for (j = i + 1; j <= c; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
           printf "%s %.0f\n", name, a[int((c + 1) / 2)]
         }
       }' "$1" "$2"
}

: >"$WORK/game.all"
: >"$WORK/floor.all"
for _ in $(seq "$RUNS"); do
  run game first-picture "$PROG" --game "$WORK/game" >>"$WORK/game.all"
  run floor first-frame "$FLOOR" 1024 768 >>"$WORK/floor.all"
done

printf '%s\n' main toolkit window-made archive-open window-shown devices started first-picture >"$WORK/order"
printf '%s\n' main first-frame >"$WORK/floor.order"
echo "start-up of the sample game, median of $RUNS runs (ms from the launch, and the step's own share):"
medians "$WORK/order" "$WORK/game.all" | awk '
  BEGIN {
    what["main"] = "libraries loaded, main entered"; what["toolkit"] = "window toolkit started"
    what["window-made"] = "window made"; what["archive-open"] = "archive opened, first script read"
    what["window-shown"] = "window shown"; what["devices"] = "GL context, device and sound"
    what["started"] = "start-up done"; what["first-picture"] = "first picture drawn"
  }
  { printf "  %-36s %6d ms  (+%d)\n", what[$1], $2, $2 - last; last = $2 }'
medians "$WORK/floor.order" "$WORK/floor.all" | awk '
  $1 == "main" { m = $2 } $1 == "first-frame" { f = $2 }
  END { printf "  floor: a minimal GL window of 1024 x 768 cleared and shown at %d ms (main at %d ms)\n", f, m }'
# The median count of shared libraries mapped at the first picture.
libraries() { sort -n "$WORK/$1.libraries" | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
echo "  shared libraries mapped at the first picture: $(libraries game) (floor: $(libraries floor))"
