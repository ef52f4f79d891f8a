#!/usr/bin/env bash
# Saves a picture of every window in the normal, large-font and dark looks, as a display draws them: at the
# desktop's scale, at 1.5 times the font without scaling, and at scale 2 on a 1600 by 1000 screen.
# Usage: scripts/window-shots.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
set -euo pipefail
build=${1:?build folder}
out=${2:?output folder}
display=${3:-97}
Xvfb ":$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
trap 'kill "$server"' EXIT
sleep 1
run() {
    local name=$1
    shift
    mkdir -p "$out/$name"
    env DISPLAY=":$display" QT_QPA_PLATFORM=xcb LUMORA_SCREENSHOT_DIR="$out/$name" "$@" \
        "$build/tests/window_look_tests" --gtest_filter='*EveryWindowInEveryLook*' || true
}
run plain
run font144 QT_ENABLE_HIGHDPI_SCALING=0 QT_FONT_DPI=144
run scale2 QT_SCALE_FACTOR=2
