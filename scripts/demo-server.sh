#!/usr/bin/env bash
# Publishes the demo compilation into a store under build/demo and runs the reference update server on
# loopback.
#
#   scripts/demo-server.sh                       serve on 127.0.0.1:8087 in the foreground (Ctrl-C stops)
#   scripts/demo-server.sh --port 0 --background start in the background on a free port; prints HOST:PORT
#   scripts/demo-server.sh --revision 1235       publish release r1235 (a few addons change) and serve it;
#                                                a running server serves it from its next session on
#   scripts/demo-server.sh --stop                stop the server started with --background
#   scripts/demo-server.sh ... -- --chunk 10     pass further switches to lumora-server
#
# Distributions: 1 "Lumora Full" (every demo addon), 2 "Lumora Lite" (a reduced set).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LUMORA_BUILD_DIR:-$root/build}"
demo="$build/demo"
port=8087
background=0
revision=""
extra=()

while [ $# -gt 0 ]; do
    case "$1" in
    --port) port="$2"; shift 2 ;;
    --background) background=1; shift ;;
    --revision) revision="$2"; shift 2 ;;
    --stop)
        if [ -f "$demo/server.pid" ]; then
            pid="$(cat "$demo/server.pid")"
            kill "$pid" 2>/dev/null || true
            rm -f "$demo/server.pid"
        fi
        exit 0 ;;
    --) shift; extra=("$@"); break ;;
    *) echo "demo-server.sh: unknown option $1" >&2; exit 2 ;;
    esac
done

if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target lumora-server lumora-publish lumora-demo-distribution >/dev/null

publish() {
    local rev="$1"
    rm -rf "$demo/full" "$demo/lite"
    "$build/tools/lumora-demo-distribution" --revision "$rev" "$demo/full" >/dev/null
    "$build/tools/lumora-demo-distribution" --revision "$rev" --lite "$demo/lite" >/dev/null
    "$build/tools/lumora-publish" --store "$demo/store" --number 1 --name "Lumora Full" "$demo/full" >&2
    "$build/tools/lumora-publish" --store "$demo/store" --number 2 --name "Lumora Lite" "$demo/lite" >&2
}

mkdir -p "$demo"
if [ -n "$revision" ]; then
    publish "$revision"
elif [ ! -f "$demo/store/lumora-store.txt" ]; then
    publish 1234
fi

server=("$build/tools/lumora-server" --store "$demo/store" --listen "127.0.0.1:$port" "${extra[@]}")
if [ "$background" -eq 0 ]; then
    exec "${server[@]}"
fi

if [ -f "$demo/server.pid" ] && kill -0 "$(cat "$demo/server.pid")" 2>/dev/null; then
    echo "demo-server.sh: a demo server is already running (pid $(cat "$demo/server.pid")); use --stop" >&2
    exit 1
fi
: >"$demo/server.out"
"${server[@]}" >"$demo/server.out" 2>>"$demo/server.log" </dev/null &
pid=$!
echo "$pid" >"$demo/server.pid"
for _ in $(seq 100); do
    if grep -q '^listening on ' "$demo/server.out"; then
        sed -n 's/^listening on //p' "$demo/server.out"
        exit 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
        rm -f "$demo/server.pid"
        tail -n 5 "$demo/server.log" >&2
        exit 1
    fi
    sleep 0.1
done
echo "demo-server.sh: the server did not start; see $demo/server.log" >&2
exit 1
