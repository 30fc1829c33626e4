# Sourced by run.sh and with-wine.sh: starts a private Xvfb server.
# Usage: start_xvfb   (sets and exports DISPLAY, sets XVFB_PID; the caller
# kills XVFB_PID when it is done)
start_xvfb() {
  local fifo num
  fifo=$(mktemp -u /tmp/backlume-xvfb.XXXXXX)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
  XVFB_PID=$!
  # Xvfb writes the display number it chose once it is ready for clients; it
  # writes nothing when it fails to start.
  if ! read -r -t 30 num <"$fifo" || [ -z "$num" ]; then
    rm -f "$fifo"
    echo "error: Xvfb did not start" >&2
    return 1
  fi
  rm -f "$fifo"
  export DISPLAY=":$num"
}
