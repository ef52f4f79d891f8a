#!/usr/bin/env bash
# The Windows stage of the tests, under Wine, after the Linux suites: builds the Windows programs and tests
# (scripts/windows-build.sh), runs the unit tests under wine64 (offscreen), then installs the installer
# silently into a Wine prefix of its own, updates the demo compilation headlessly with the installed program
# from the native (Linux) reference server on 127.0.0.1 and checks the game folder byte for byte, then an
# up-to-date run, a changed-file update and a roll-back, and uninstalls. With --shots, screenshots of the main
# window, the installer and the addon manager under Wine and Xvfb go to build-win/shots.
#   scripts/windows-test.sh [--linux-build DIR] [--no-unit] [--shots]
# The Linux build (default build/) gives the reference server, the publisher and the demo generator; it is
# built when missing. LUMORA_JOBS sets the parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
linux_build="$root/build"
unit=1
shots=0
while [ $# -gt 0 ]; do
    case "$1" in
    --linux-build) linux_build="$(realpath -m "$2")"; shift 2 ;;
    --no-unit) unit=0; shift ;;
    --shots) shots=1; shift ;;
    -h | --help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
    *) echo "windows-test.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
jobs="${LUMORA_JOBS:-$(nproc 2>/dev/null || echo 2)}"
build="$root/build-win"
say() { echo "== windows-test: $* ($(date +%T))"; }

start=$(date +%s)
if [ "$unit" -eq 1 ]; then
    bash scripts/windows-build.sh
else
    bash scripts/windows-build.sh --no-tests
fi
say "built in $(($(date +%s) - start)) s"

if [ ! -x "$linux_build/tools/lumora-server" ]; then
    cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$linux_build" -j "$jobs" --target lumora-server lumora-publish lumora-demo-distribution
fi

work="$(mktemp -d)"
server_pid=""
export WINEPREFIX="$work/wineprefix"
export LUMORA_WINEPREFIX="$WINEPREFIX"
cleanup() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    WINEPREFIX="$work/wineprefix" wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
wine_run() { "$root/scripts/wine-run.sh" "$@"; }
winpath() { local p="$1"; echo "Z:${p//\//\\}"; }

if [ "$unit" -eq 1 ]; then
    say "unit tests under Wine"
    # One prefix for every test program, made before they start side by side.
    "$build/run-wine.sh" cmd /c exit >/dev/null 2>&1 || true
    # Cases whose premise is the Linux system's (tests/windows_tests.cmake says why) are left out.
    elsewhere="$(cat "$build/windows-tests-elsewhere.txt")"
    (cd "$build" && ctest -j "$jobs" --timeout 600 --output-on-failure -E "$elsewhere") || fail "unit tests under Wine"
    echo "left out under Wine (Linux premises): $(cd "$build" && ctest -N -R "$elsewhere" | sed -n 's/^Total Tests: //p') cases"
fi

say "installing with the installer in silent mode"
setup="$(ls "$build"/lumora-patcher-*-setup.exe)"
wine_run "$setup" /S || fail "the installer ended with $?"
wineserver -w
user_dir="$(ls -d "$WINEPREFIX/drive_c/users/"*/ | grep -v Public | head -n 1)"
installed="$user_dir/AppData/Local/Programs/Lumora Patcher"
for file in lumora-patcher.exe lumora-patcher-cli.exe lumora-server.exe lumora-publish.exe Qt6Core.dll \
    platforms/qwindows.dll Uninstall.exe; do
    [ -f "$installed/$file" ] || fail "the installer did not put $file into $installed"
done
start_menu="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Lumora Patcher"
[ -f "$start_menu/Lumora Patcher.lnk" ] || fail "no Start-menu entry in $start_menu"
patcher="$installed/lumora-patcher-cli.exe"

say "publishing the demo with the native server"
"$linux_build/tools/lumora-demo-distribution" --revision 1234 "$work/release1" >/dev/null
"$linux_build/tools/lumora-demo-distribution" --revision 1235 "$work/release2" >/dev/null
# The second release changes one addon file's contents and adds one, on top of the new release tag.
first_lua="$(cd "$work/release2" && find Interface -name '*.lua' | sort | head -n 1)"
echo "-- changed in release 1235" >>"$work/release2/$first_lua"
mkdir -p "$work/release2/Interface/AddOns/LumoraWindowsCheck"
printf '## Interface: 100200\n## Title: Windows check\nWindowsCheck.lua\n' \
    >"$work/release2/Interface/AddOns/LumoraWindowsCheck/LumoraWindowsCheck.toc"
printf 'print("hello from release 1235")\n' >"$work/release2/Interface/AddOns/LumoraWindowsCheck/WindowsCheck.lua"

serve() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" && wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work/store"
    "$linux_build/tools/lumora-publish" --store "$work/store" --number 1 --name "Lumora Full" "$1" >/dev/null 2>&1
    : >"$work/server.out"
    "$linux_build/tools/lumora-server" --store "$work/store" --listen 127.0.0.1:0 >"$work/server.out" \
        2>"$work/server.log" &
    server_pid=$!
    address=""
    for _ in $(seq 100); do
        address="$(sed -n 's/^listening on //p' "$work/server.out")"
        [ -n "$address" ] && return 0
        sleep 0.1
    done
    fail "the server did not start: $(tail -n 3 "$work/server.log")"
}

game="$work/World of Warcraft"
mkdir -p "$game/Interface/AddOns"
update() {
    local name=$1
    local status=0
    local t0
    t0=$(date +%s.%N)
    wine_run "$patcher" --headless --wow-folder "$(winpath "$game")" --server "$address" >"$work/$name.out" \
        2>"$work/$name.err" || status=$?
    echo "$name: $(echo "$(date +%s.%N) - $t0" | bc) s" >>"$work/timings"
    [ "$status" -eq 0 ] || fail "$name ended with $status: $(tail -n 5 "$work/$name.out") $(tail -n 5 "$work/$name.err")"
    [ "$(tail -n 1 "$work/$name.out" | tr -d '\r')" = "Done" ] || fail "$name: the last status was $(tail -n 1 "$work/$name.out")"
}
# Byte for byte: every file of the release is in the game folder with the same contents, and the addon
# folders hold nothing else (the program's own files aside: its backups beside the files they replace and
# its protection list).
same_as() {
    local release=$1
    (cd "$release" && find . -type f | sort) >"$work/expected"
    while read -r f; do
        cmp -s "$release/$f" "$game/$f" || fail "$f differs from the release $(basename "$release")"
    done <"$work/expected"
    (cd "$game" && find Interface -type f ! -name '*.PreUpdate' ! -name 'NoPatch.nopatch' | sed 's|^|./|' | sort) >"$work/present"
    (grep '^\./Interface/' "$work/expected" || true) >"$work/expected-interface"
    diff "$work/expected-interface" "$work/present" >"$work/extra" ||
        fail "the game folder's addons differ from the release: $(head -n 5 "$work/extra")"
}

serve "$work/release1"
say "first install of release 1234 from $address"
update first-install
same_as "$work/release1"
say "an up-to-date run"
update up-to-date
same_as "$work/release1"
grep -qi "up to date\|no files\|0 files\|nothing" "$work/up-to-date.out" ||
    echo "note: the up-to-date run said: $(tail -n 3 "$work/up-to-date.out" | tr '\n' ' ')"
serve "$work/release2"
say "a changed-file update to release 1235"
update changed
same_as "$work/release2"
say "rolling the update back"
wine_run "$patcher" rollback --yes --wow-folder "$(winpath "$game")" >"$work/rollback.out" 2>&1 ||
    fail "the roll-back failed: $(tail -n 5 "$work/rollback.out")"
same_as "$work/release1"

say "uninstalling in silent mode"
wine_run "$installed/Uninstall.exe" /S || fail "the uninstaller ended with $?"
wineserver -w
# The uninstaller copies itself away and returns at once; its copy removes the files.
for _ in $(seq 100); do
    [ -e "$installed/lumora-patcher.exe" ] || break
    sleep 0.1
done
[ ! -e "$installed/lumora-patcher.exe" ] || fail "the uninstaller left lumora-patcher.exe"
[ ! -e "$start_menu/Lumora Patcher.lnk" ] || fail "the uninstaller left the Start-menu entry"
cat "$work/timings"

if [ "$shots" -eq 1 ]; then
    bash scripts/windows-shots.sh
fi
say "passed in $(($(date +%s) - start)) s"
echo "1 passed, 0 failed"
