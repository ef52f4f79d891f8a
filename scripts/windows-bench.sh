#!/usr/bin/env bash
# What Wine costs: a first install of a 6,000-file distribution and an up-to-date run, headless, from the
# native reference server on 127.0.0.1, by the Linux program and by the Windows one under Wine, each the
# best of RUNS (default 3) runs in a fresh game folder; prints the times and their ratio. Needs build/ (Linux)
# and build-win/ (scripts/windows-build.sh).
#   scripts/windows-bench.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
runs="${1:-3}"
work="$(mktemp -d)"
export WINEPREFIX="$work/wineprefix"
export LUMORA_WINEPREFIX="$WINEPREFIX"
server_pid=""
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    WINEPREFIX="$work/wineprefix" wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# 60 addons of 100 files each, 0.5 to 8 kB.
release="$work/release"
mkdir -p "$release/Interface/AddOns"
echo "Lumora-r4321" >"$release/Lumora.txt"
for a in $(seq -w 1 60); do
    d="$release/Interface/AddOns/Bench$a"
    mkdir -p "$d"
    printf '## Interface: 100200\n## Title: Bench %s\n' "$a" >"$d/Bench$a.toc"
    for f in $(seq -w 1 99); do
        head -c $((512 + (10#$f * 83) % 7680)) /dev/urandom | base64 >"$d/File$f.lua"
    done
done
echo "files: $(find "$release" -type f | wc -l)"
build/tools/lumora-publish --store "$work/store" --number 1 --name "Bench" "$release" >/dev/null 2>&1
build/tools/lumora-server --store "$work/store" --listen 127.0.0.1:0 >"$work/server.out" 2>/dev/null &
server_pid=$!
for _ in $(seq 100); do
    grep -q '^listening on' "$work/server.out" && break
    sleep 0.1
done
address="$(sed -n 's/^listening on //p' "$work/server.out")"

seconds() { local t0=$1; echo "$(date +%s.%N) - $t0" | bc; }
best() { printf '%s\n' "$@" | sort -g | head -n 1; }
linux_run() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS XDG_CONFIG_HOME="$work/cfg-$1" \
        XDG_DATA_HOME="$work/data-$1" build/src/lumora-patcher --headless --quiet --wow-folder "$work/game-$1" \
        --server "$address" >/dev/null
}
wine_run() {
    local g="$work/wgame-$1"
    build-win/run-wine.sh build-win/src/lumora-patcher-cli.exe --headless --quiet --wow-folder "Z:${g//\//\\}" \
        --server "$address" >/dev/null
}
build-win/run-wine.sh cmd /c exit >/dev/null 2>&1 || true
declare -a li lu wi wu
for r in $(seq "$runs"); do
    mkdir -p "$work/game-$r/Interface/AddOns" "$work/wgame-$r/Interface/AddOns"
    t=$(date +%s.%N); linux_run "$r"; li+=("$(seconds "$t")")
    t=$(date +%s.%N); linux_run "$r"; lu+=("$(seconds "$t")")
    t=$(date +%s.%N); wine_run "$r"; wi+=("$(seconds "$t")")
    t=$(date +%s.%N); wine_run "$r"; wu+=("$(seconds "$t")")
done
LI=$(best "${li[@]}"); LU=$(best "${lu[@]}"); WI=$(best "${wi[@]}"); WU=$(best "${wu[@]}")
printf 'first install: Linux %.2f s, Wine %.2f s, ratio %.2f\n' "$LI" "$WI" "$(echo "$WI / $LI" | bc -l)"
printf 'up-to-date run: Linux %.2f s, Wine %.2f s, ratio %.2f\n' "$LU" "$WU" "$(echo "$WU / $LU" | bc -l)"
