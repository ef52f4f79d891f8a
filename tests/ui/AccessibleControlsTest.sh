#!/usr/bin/env bash
# What a screen reader meets: the real lumora-patcher on a display of its own, with a session bus and the
# accessibility bus of its own, its main window and the addon manager (opened with the main window's
# button) read over AT-SPI by accessible_controls.py, which lists every control and fails on an unnamed one.
# The program gets private preferences and a small sample game folder, and a server that cannot be reached.
#   AccessibleControlsTest.sh BUILD_DIR
set -euo pipefail
build="$1"
here="$(cd "$(dirname "$0")" && pwd)"
skip() {
    echo "SKIP: $*"
    exit 77
}

command -v Xvfb >/dev/null || skip "no Xvfb (package xvfb; scripts/setup.sh installs it)"
command -v dbus-daemon >/dev/null || skip "no dbus-daemon (package dbus-daemon; scripts/setup.sh installs it)"
launcher=""
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
    [ -x "$candidate" ] && launcher="$candidate" && break
done
[ -n "$launcher" ] || skip "no AT-SPI bus launcher (package at-spi2-core; scripts/setup.sh installs it)"
# The system's Python has the Debian bindings; a Python of the user's own (pyenv, a virtualenv) may not.
python=""
for candidate in python3 /usr/bin/python3; do
    if "$candidate" -c 'import gi; gi.require_version("Atspi", "2.0"); from gi.repository import Atspi' 2>/dev/null; then
        python="$candidate"
        break
    fi
done
[ -n "$python" ] || skip "no Python with AT-SPI bindings (packages python3-gi gir1.2-atspi-2.0; scripts/setup.sh installs them)"

work="$(mktemp -d)"
pids=()
cleanup() {
    # The program first, then the launcher (which ends the accessibility bus it started), then the buses.
    local pid
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        pid=${pids[i]}
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 30); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
wait_for_line() { # FILE WHAT PID: the first line of FILE, once the process PID has written it
    local line=""
    for _ in $(seq 100); do
        line="$(head -n 1 "$1" 2>/dev/null || true)"
        [ -n "$line" ] && break
        kill -0 "$3" 2>/dev/null || fail "$2 ended at start: $(tail -n 3 "$work/$(basename "$1").err" 2>/dev/null)"
        sleep 0.1
    done
    [ -n "$line" ] || fail "$2 did not report where it is"
    echo "$line"
}

# A display the server picks itself, so that tests running side by side never share one.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/display.err" &
pids+=($!)
# (Assigned apart from the export, so that a failure inside the substitution ends the script.)
display="$(wait_for_line "$work/display" Xvfb "${pids[-1]}")"
export DISPLAY=":$display"

dbus-daemon --session --nofork --print-address=3 3>"$work/bus" 2>"$work/bus.err" &
pids+=($!)
DBUS_SESSION_BUS_ADDRESS="$(wait_for_line "$work/bus" "the session bus" "${pids[-1]}")"
export DBUS_SESSION_BUS_ADDRESS

# Nothing of the caller's desktop: the program and the reader meet only on these.
unset WAYLAND_DISPLAY AT_SPI_BUS_ADDRESS QT_QPA_PLATFORMTHEME
"$launcher" --launch-immediately >"$work/launcher.out" 2>"$work/launcher.err" &
pids+=($!)
launcher_pid=${pids[-1]}

# Private folders: the preferences, the data folder and a small game folder with a few addons.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
game="$work/World of Warcraft"
addon() { # FOLDER NAME TOC
    mkdir -p "$game/Interface/$1/$2"
    printf '%b' "$3" >"$game/Interface/$1/$2/$2.toc"
    printf -- '-- code\n' >"$game/Interface/$1/$2/$2.lua"
}
addon AddOns Atlas '## Interface: 11200\n## Title: Atlas\n## Notes: Instance maps\n## Author: Dan\n'
addon AddOns AtlasLoot '## Interface: 11200\n## Notes: The loot of every boss\n## Dependencies: Atlas\n'
addon AddOns Bagnon '## Interface: 11200\n## Notes: One bag for all bags\n'
addon DisabledAddOns Gatherer '## Interface: 11200\n## Notes: Where herbs were found\n'
touch "$game/WoW.exe"
# No upload of game data at start: its failure to reach the server would be a question in the way.
mkdir -p "$XDG_CONFIG_HOME/Lumora"
cat >"$XDG_CONFIG_HOME/Lumora/Lumora Prefs" <<'END'
<?xml version="1.0" encoding="ISO-8859-1" standalone="yes" ?>
<LumoraPrefs>
<UploadData>0</UploadData>
<Distributions>
</Distributions>
<DistributionFiles>
</DistributionFiles>
</LumoraPrefs>
END

# The program writes its run log beside itself: a link or copy of its own keeps the build folder clean.
mkdir -p "$work/bin"
ln "$build/src/lumora-patcher" "$work/bin/" 2>/dev/null || cp "$build/src/lumora-patcher" "$work/bin/"

# Port 9 on the loopback answers nothing: nothing is fetched, and nothing waits long for it.
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 \
    "$work/bin/lumora-patcher" --wow-folder "$game" \
    --server 127.0.0.1:9 >"$work/program.out" 2>"$work/program.err" &
pids+=($!)
program=${pids[-1]}

status=0
timeout 60 "$python" "$here/accessible_controls.py" "$program" || status=$?
if [ "$status" -ne 0 ]; then
    kill -0 "$program" 2>/dev/null || echo "The program ended: $(tail -n 5 "$work/program.err")" >&2
    kill -0 "$launcher_pid" 2>/dev/null ||
        echo "The AT-SPI bus launcher ended: $(tail -n 5 "$work/launcher.err")" >&2
    [ "$status" -eq 124 ] && fail "reading the windows over AT-SPI took longer than 60 seconds"
    exit "$status"
fi
