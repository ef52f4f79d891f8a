#!/usr/bin/env bash
# The installed program: `cmake --install` into a temporary prefix, then the installed lumora-patcher
# answers --version and runs a headless update of the demo compilation, published and served by the
# installed lumora-publish and lumora-server. The prefix's bin folder is made read-only first, as it is for
# an installed program, so that the run log has to go to the system log and the update report to the
# per-user data folder.
#   InstalledProgramTest.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d)"
prefix="$work/prefix"
server_pid=""
mounted=0
cleanup() {
    # The server runs from the mounted folder: it must be gone before the folder can be unmounted.
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    if [ "$mounted" -eq 1 ]; then
        for _ in $(seq 50); do
            umount "$prefix/bin" 2>/dev/null && break
            sleep 0.1
        done
    fi
    chmod -R u+w "$work" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/lumora-patcher bin/lumora-server bin/lumora-publish share/applications/lumora-patcher.desktop \
    share/icons/hicolor/scalable/apps/lumora-patcher.svg; do
    [ -e "$prefix/$file" ] || fail "cmake --install did not put $file into the prefix"
done
grep -q '^Exec=lumora-patcher$' "$prefix/share/applications/lumora-patcher.desktop" || fail "the desktop entry"

version="$("$prefix/bin/lumora-patcher" --version)"
echo "$version" | grep -q "1\.0\.0" || fail "--version answered: $version"

# The demo compilation, published and served by the installed tools.
"$build/tools/lumora-demo-distribution" --revision 1234 "$work/full" >/dev/null
"$prefix/bin/lumora-publish" --store "$work/store" --number 1 --name "Lumora Full" "$work/full" >/dev/null 2>&1
"$prefix/bin/lumora-server" --store "$work/store" --listen 127.0.0.1:0 >"$work/server.out" 2>"$work/server.log" &
server_pid=$!
address=""
for _ in $(seq 100); do
    address="$(sed -n 's/^listening on //p' "$work/server.out")"
    [ -n "$address" ] && break
    kill -0 "$server_pid" 2>/dev/null || fail "the installed server did not start: $(tail -n 3 "$work/server.log")"
    sleep 0.1
done
[ -n "$address" ] || fail "the installed server did not report its address"

# An installed program's folder cannot be written: a read-only bind mount shows it even to root.
if [ "$(id -u)" -eq 0 ]; then
    if mount --bind "$prefix/bin" "$prefix/bin" 2>/dev/null; then
        mounted=1
        mount -o remount,bind,ro "$prefix/bin" || fail "could not make the bin folder read-only"
    fi
else
    chmod a-w "$prefix/bin"
fi
if touch "$prefix/bin/probe" 2>/dev/null; then
    rm -f "$prefix/bin/probe"
    echo "SKIP: the prefix's bin folder cannot be made read-only here"
    exit 77
fi

game="$work/World of Warcraft"
mkdir -p "$game/Interface/AddOns" "$work/config" "$work/data"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u QT_QPA_PLATFORM \
    XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
    "$prefix/bin/lumora-patcher" --headless --wow-folder "$game" --server "$address" >"$work/run.out" 2>"$work/run.err" ||
    status=$?
[ "$status" -eq 0 ] || fail "the headless update ended with $status: $(tail -n 3 "$work/run.out") $(tail -n 3 "$work/run.err")"
[ "$(tail -n 1 "$work/run.out")" = "Done" ] || fail "the last status was $(tail -n 1 "$work/run.out")"
[ -f "$game/Lumora.txt" ] || fail "the update installed no release tag"
[ -n "$(ls "$game/Interface/AddOns")" ] || fail "the update installed no addon"
[ -f "$work/config/Lumora/Lumora Prefs" ] || fail "no preferences file in the per-user folder"
[ -s "$work/data/Lumora/Lumora Changelog.txt" ] || fail "no update report in the per-user data folder"
[ ! -e "$prefix/bin/Lumora Run Log.txt" ] && [ ! -e "$prefix/bin/Lumora Changelog.txt" ] ||
    fail "the program wrote into its own folder"
echo "installed program: $version; headless update Done; report in the per-user data folder"
