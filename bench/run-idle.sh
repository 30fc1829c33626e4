#!/bin/bash
# Idle cost of the running program under Wine: CPU time and wake-ups (context
# switches of all its threads, from /proc) over a quiet stretch, for
#   - a minimal tray program (bench/IdleTray.cpp: hidden window + icon),
#   - Backlume with no watched folder,
#   - Backlume watching a folder tree of 200 pictures in 20 subfolders.
# Backlume runs with its minute tick on (a change at midnight only), no splash.
#   bench/run-idle.sh [windows-build-dir] [seconds]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build/win}
SECONDS_IDLE=${2:-120}
if [ -z "${BACKLUME_IDLE_INSIDE:-}" ]; then
  cmake --build "$BUILD" --target Backlume bench_idle_tray -j2 >/dev/null
  exec env BACKLUME_IDLE_INSIDE=1 "$ROOT/scripts/with-wine.sh" "$0" "$BUILD" "$SECONDS_IDLE"
fi

KEY='HKCU\Software\Quorvex\Backlume'
for v in "ShowSplashScreen 0" "ShowErrorReport 0" "ChangeAtStartup 0" "ChangeAtTime 1" "ChangeWhen 9"; do
  set -- $v
  wine reg add "$KEY" /v "$1" /t REG_DWORD /d "$2" /f >/dev/null 2>&1
done
USER_DIR="$WINEPREFIX/drive_c/users/$(whoami)"
DATA="$USER_DIR/AppData/Roaming/Quorvex/Backlume"
TREE="$USER_DIR/bl-idle-pictures"
for d in $(seq 1 20); do
  mkdir -p "$TREE/d$d"
  for f in $(seq 1 10); do printf x >"$TREE/d$d/p$f.jpg"; done
done
TICK=$(getconf CLK_TCK)

# Prints "cpu_ms wakeups" of process $1 now (all its live threads).
sample() {
  local pid=$1 ticks switches=0 t
  ticks=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  for t in /proc/"$pid"/task/*; do
    switches=$((switches + $(awk '/ctxt_switches/ {s += $2} END {print s}' "$t/status" 2>/dev/null || echo 0)))
  done
  echo $((ticks * 1000 / TICK)) "$switches"
}

# Runs a Windows program, lets it settle, measures, ends it.
measure() {
  local name=$1 exe=$2 pid
  wine "$exe" >/dev/null 2>&1 &
  pid=$!
  sleep 15
  read -r c0 w0 < <(sample "$pid")
  sleep "$SECONDS_IDLE"
  read -r c1 w1 < <(sample "$pid")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  sleep 2
  awk -v n="$name" -v c=$((c1 - c0)) -v w=$((w1 - w0)) -v s="$SECONDS_IDLE" \
    'BEGIN {printf "%-34s %8d %10d %10.2f\n", n, c, w, w / s}'
}

printf '%-34s %8s %10s %10s\n' "over ${SECONDS_IDLE} s idle" "cpu ms" "wake-ups" "per second"
measure "minimal tray program" "$BUILD/bench/bench_idle_tray.exe"
measure "Backlume, no watched folder" "$BUILD/src/app/Backlume.exe"
# The first run made the data folder; the playlist is named after the user.
printf 'C:\\users\\%s\\bl-idle-pictures\r\n' "$(whoami)" >"$DATA/$(whoami)_watched.txt"
measure "Backlume, watching 200 pictures" "$BUILD/src/app/Backlume.exe"
grep -c "Watched folder changed" "$DATA/qvx_bk_log.txt" | sed 's/^/list updates during the watched run: /'
