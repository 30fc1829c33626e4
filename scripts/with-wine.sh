#!/bin/bash
# Runs a command with a fresh, throw-away Wine prefix, one persistent wineserver
# and (when no display is given) a private Xvfb server. Every Wine process the
# command starts shares that prefix and server.
usage() {
  cat <<'USAGE'
Usage: scripts/with-wine.sh [--own-xvfb] [--] command args...
  --own-xvfb  start a private Xvfb even when DISPLAY is set (the same as
              BACKLUME_OWN_XVFB=1 in the environment); without it, an Xvfb
              is started only when DISPLAY is empty
USAGE
}
set -euo pipefail

own_xvfb=${BACKLUME_OWN_XVFB:-0}
while [ $# -gt 0 ]; do
  case "$1" in
    --own-xvfb) own_xvfb=1; shift ;;
    -h|--help) usage; exit 0 ;;
    --) shift; break ;;
    -*) echo "with-wine.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -eq 0 ]; then
  usage >&2
  exit 2
fi

export WINEDEBUG=${WINEDEBUG:--all}
# No machine here can download Mono or Gecko; keep the offer dialogs away.
# winemenubuilder would turn shortcuts the tests create into .desktop files
# in the host's home folder.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree=;mshtml=;winemenubuilder.exe=d"}
export WINEPREFIX=$(mktemp -d /tmp/backlume-wine.XXXXXX)
XVFB_PID=
cleanup() {
  local rc=$?
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
  rm -rf "$WINEPREFIX"
  exit $rc
}
trap cleanup EXIT INT TERM
# Set-up output is silenced; at least say which step failed.
trap 'echo "with-wine.sh: line $LINENO failed (exit $?): $BASH_COMMAND" >&2' ERR

if [ -z "${DISPLAY:-}" ] || [ "$own_xvfb" = 1 ]; then
  source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
  start_xvfb
fi

# The first boot of a prefix now and then fails on a busy machine; a second
# one on a clean prefix goes through.
if ! wineboot -i >/dev/null 2>&1; then
  echo "with-wine.sh: wineboot failed, trying once more" >&2
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
fi
wineserver -w
# A virtual desktop paints the wallpaper and hosts the notification area, like
# the Windows shell; every program of this prefix runs inside it.
# One failed Wine start here would end the whole run; try each twice.
reg_add() {  # reg_add KEY-UNDER-HKCU\Software\Wine VALUE DATA
  local key="HKCU\\Software\\Wine\\$1"
  wine reg add "$key" /v "$2" /d "$3" /f >/dev/null 2>&1 ||
    { sleep 2; wine reg add "$key" /v "$2" /d "$3" /f >/dev/null 2>&1; }
}
reg_add Explorer Desktop Default
reg_add 'Explorer\Desktops' Default 1024x768
wineserver -w
wineserver -p
# Start Wine's system services now, detached from our output: services that a
# test's first Wine process spawned would inherit CTest's output pipe and keep
# it open, and CTest would wait for them forever.
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
"$@"
