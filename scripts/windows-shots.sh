#!/usr/bin/env bash
# Pictures of the Windows program under Wine and Xvfb, with Qt's windows platform (Wine draws the windows):
# every window as the window look test shows it (main window, installer, addon manager and the others, in
# the normal, large-font and dark looks), and the whole screen with the real program's main window after a
# headless update of the demo. Needs a build of scripts/windows-build.sh (with its tests) and the Linux
# build's demo generator, publisher and server (default build/).
#   scripts/windows-shots.sh [--linux-build DIR] [OUT_DIR]     (default OUT_DIR: build-win/shots)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
linux_build="$root/build"
if [ "${1:-}" = "--linux-build" ]; then
    linux_build="$(realpath -m "$2")"
    shift 2
fi
out="$(realpath -m "${1:-$root/build-win/shots}")"
build="$root/build-win"
mkdir -p "$out"
work="$(mktemp -d)"
export WINEPREFIX="$work/wineprefix"
export LUMORA_WINEPREFIX="$WINEPREFIX"
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
server_pid=""
program_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    WINEPREFIX="$work/wineprefix" wineserver -k 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
sleep 1
export DISPLAY="$display"

# Every window, saved by the look test as Qt draws it through Wine (skipped with SHOTS_SCREEN_ONLY=1).
[ "${SHOTS_SCREEN_ONLY:-0}" = 1 ] || QT_QPA_PLATFORM=windows LUMORA_SCREENSHOT_DIR="$(echo "Z:$out/windows" | tr / '\\')" \
    "$build/run-wine.sh" "$build/tests/window_look_tests.exe" --gtest_filter='*EveryWindowInEveryLook*' \
    >"$out/window-look.log" 2>&1 || echo "note: the window look test under Wine did not pass (see $out/window-look.log)"

# The real program after an update of the demo, the whole screen.
"$linux_build/tools/lumora-demo-distribution" "$work/release" >/dev/null
"$linux_build/tools/lumora-publish" --store "$work/store" --number 1 --name "Lumora Full" "$work/release" >/dev/null 2>&1
"$linux_build/tools/lumora-server" --store "$work/store" --listen 127.0.0.1:0 >"$work/server.out" 2>/dev/null &
server_pid=$!
for _ in $(seq 100); do
    grep -q '^listening on' "$work/server.out" && break
    sleep 0.1
done
address="$(sed -n 's/^listening on //p' "$work/server.out")"
game="$work/World of Warcraft"
mkdir -p "$game/Interface/AddOns"
winpath() { local p="$1"; echo "Z:${p//\//\\}"; }
"$build/run-wine.sh" "$build/src/lumora-patcher-cli.exe" --headless --wow-folder "$(winpath "$game")" \
    --server "$address" >"$work/update.out" 2>&1 || true
QT_QPA_PLATFORM=windows "$build/run-wine.sh" "$build/src/lumora-patcher.exe" --patch --cancel-autorun \
    --wow-folder "$(winpath "$game")" --server "$address" >"$out/main-window.log" 2>&1 &
program_pid=$!
sleep 8
import -display "$display" -window root "$out/screen-main-window.png"
ls "$out" "$out/windows" 2>/dev/null | head -n 40
