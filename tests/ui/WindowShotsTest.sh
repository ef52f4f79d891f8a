#!/usr/bin/env bash
# Every window in every look as a real display draws it: the look test run on an X server of its own (Xvfb on
# a free display), at the desktop's font and at 1.5 times the font without scaling, saving each window's
# picture under BUILD_DIR/window-shots/<look> for a reader to look at. It fails when a text does not fit.
#   WindowShotsTest.sh BUILD_DIR
set -euo pipefail
build="$1"
command -v Xvfb >/dev/null || {
    echo "SKIP: no Xvfb (package xvfb; scripts/setup.sh installs it)"
    exit 77
}
work="$(mktemp -d)"
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
# -displayfd picks a display number no other server holds and tells it once it listens.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
server=$!
exec 3>&-
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$server" 2>/dev/null || { echo "FAIL: Xvfb ended at start: $(tail -n 3 "$work/xvfb.log")" >&2; exit 1; }
    sleep 0.1
done
display=":$(head -n 1 "$work/display")"
status=0
run() {
    local look=$1
    shift
    rm -rf "$build/window-shots/$look"
    mkdir -p "$build/window-shots/$look"
    echo "== $look"
    env -u QT_QPA_PLATFORM DISPLAY="$display" QT_QPA_PLATFORM=xcb LUMORA_SCREENSHOT_DIR="$build/window-shots/$look" \
        "$@" "$build/tests/window_look_tests" --gtest_filter='*EveryWindowInEveryLook*' || status=1
    echo "pictures: $build/window-shots/$look ($(ls "$build/window-shots/$look" | wc -l) files)"
}
run plain
run font144 QT_ENABLE_HIGHDPI_SCALING=0 QT_FONT_DPI=144
exit $status
