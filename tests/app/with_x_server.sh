#!/usr/bin/env bash
# Runs a command under a virtual X server of its own: with_x_server.sh COMMAND [ARGUMENT...]
# The server chooses a free display number itself, so any number of these can start at once;
# xvfb-run -a picks one before starting its server, and two started together can pick the same.
set -u
answer=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$answer" 2>/dev/null &
server=$!
stop_server() {
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -f "$answer"
}
trap stop_server EXIT
# The number arrives, with its line's end, once the server takes connections.
until [ "$(wc -l <"$answer")" -ge 1 ]; do
  if ! kill -0 "$server" 2>/dev/null; then
    echo "with_x_server.sh: Xvfb did not start" >&2
    exit 1
  fi
  sleep 0.02
done
DISPLAY=:$(head -n 1 "$answer") "$@"
