#!/usr/bin/env bash
# Starts the real editor under Xvfb once per theme and saves a screenshot of
# each in screenshots/ (or the folder given), so the look can be reviewed.
# The screen is a common laptop's, 1366x768 (SCREEN=WxH for another), and the
# window takes its default size on it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/screenshots}"
mkdir -p "$out"
build="${TARN_BUILD:-$root/build}"
screen="${SCREEN:-1366x768}"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

for theme in day night contrast; do
    mkdir -p "$home/data/tarn"
    printf '{"theme": "%s"}' "$theme" \
        >"$home/data/tarn/session.json"
    mkdir -p "$home/home"
    cat >"$home/example.py" <<'PY'
# A blinking light on the Vornel
from pyvornel import board
import time


def blink(times, pause=0.5):
    """Blink the display's first LED."""
    for n in range(times):
        board.led(0, (255, 0, 0))
        time.sleep(pause)
        board.led(0, (0, 0, 0))
        print("blink", n)


blink(3)
message = 'unclosed string
PY
    HOME="$home/home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
        xvfb-run -a -s "-screen 0 ${screen}x24" bash -c "
            '$build/bin/tarn' '$home/example.py' &
            pid=\$!
            sleep 4
            import -window root '$out/$theme.png'
            kill \$pid"
    echo "Saved $out/$theme.png"
done
