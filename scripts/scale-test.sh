#!/usr/bin/env bash
# The update service at scale on one machine: publishes the demo compilation into one store, starts
# several lumora-server instances over it and a private nginx (stream module) in front of them as the TCP
# load balancer, all on free loopback ports, and runs many sessions at once through nginx with lumora-load,
# which checks every byte against the store. Halfway, distribution 1 is re-published: the sessions begun
# before it must get the old release whole, those begun after it the new one. Everything started here is
# stopped at the end, also on failure. Exits 0 when every session got every byte right.
#
#   scripts/scale-test.sh [--sessions N] [--servers N] [--keep]
#
# --keep leaves the work folder (store, logs, nginx configuration) for a look afterwards.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LUMORA_BUILD_DIR:-$root/build}"
sessions=500
servers=3
keep=0
while [ $# -gt 0 ]; do
    case "$1" in
    --sessions) sessions="$2"; shift 2 ;;
    --servers) servers="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "scale-test.sh: unknown option $1" >&2; exit 2 ;;
    esac
done

# nginx and its stream module from the distribution, only when missing.
missing=()
for p in nginx libnginx-mod-stream; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo_cmd=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
stream_module=/usr/lib/nginx/modules/ngx_stream_module.so
if [ ! -f "$stream_module" ]; then
    echo "scale-test.sh: the nginx stream module is not at $stream_module" >&2
    exit 1
fi

if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" -j4 --target lumora-server lumora-publish lumora-demo-distribution lumora-load >/dev/null
tools="$build/tools"

work="$(mktemp -d "${TMPDIR:-/tmp}/lumora-scale.XXXXXX")"
server_pids=()
nginx_pid=""
cleanup() {
    local rc=$?
    if [ -n "$nginx_pid" ]; then
        kill "$nginx_pid" 2>/dev/null || true
        wait "$nginx_pid" 2>/dev/null || true
    fi
    for pid in "${server_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${server_pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    if [ "$keep" -eq 1 ] || [ "$rc" -ne 0 ]; then
        echo "scale-test.sh: the work folder stays: $work" >&2
    else
        rm -rf "$work"
    fi
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The store: release 1234 of both distributions; release 1235 of "Lumora Full" comes midway.
"$tools/lumora-demo-distribution" --revision 1234 "$work/full-1234" >/dev/null
"$tools/lumora-demo-distribution" --revision 1234 --lite "$work/lite-1234" >/dev/null
"$tools/lumora-demo-distribution" --revision 1235 "$work/full-1235" >/dev/null
"$tools/lumora-publish" --store "$work/store" --number 1 --name "Lumora Full" "$work/full-1234" >/dev/null
"$tools/lumora-publish" --store "$work/store" --number 2 --name "Lumora Lite" "$work/lite-1234" >/dev/null

# The servers, each on a port of its own choosing; they print it once they listen.
ports=()
for i in $(seq "$servers"); do
    # Behind nginx every connection comes from nginx: the PROXY header names the client, whose address the
    # limit per address counts. Each server may hold all the sessions, so that none is refused for room.
    "$tools/lumora-server" --store "$work/store" --listen 127.0.0.1:0 --uploads "$work/uploads-$i" \
        --proxy-protocol --max-sessions "$sessions" \
        >"$work/server-$i.out" 2>"$work/server-$i.log" </dev/null &
    server_pids+=("$!")
done
for i in $(seq "$servers"); do
    port=""
    for _ in $(seq 100); do
        port="$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/server-$i.out")"
        [ -n "$port" ] && break
        if ! kill -0 "${server_pids[$((i - 1))]}" 2>/dev/null; then
            break
        fi
        sleep 0.1
    done
    if [ -z "$port" ]; then
        echo "scale-test.sh: server $i did not start:" >&2
        tail -n 5 "$work/server-$i.log" >&2
        exit 1
    fi
    ports+=("$port")
done

# nginx on a free port: a port below the kernel's range for outgoing connections, tried until one binds.
mkdir -p "$work/nginx"
upstreams=""
for port in "${ports[@]}"; do
    upstreams+="        server 127.0.0.1:$port;"$'\n'
done
# nginx holds two descriptors a session.
connections=$((sessions * 2 + 1024)) # one worker may get most of them
[ "$connections" -ge 8192 ] || connections=8192
started=0
for _ in $(seq 20); do
    nginx_port=$((20000 + RANDOM % 12000))
    if (exec 3<>"/dev/tcp/127.0.0.1/$nginx_port") 2>/dev/null; then
        continue # taken
    fi
    cat >"$work/nginx/nginx.conf" <<CONF
load_module $stream_module;
worker_processes 2;
worker_rlimit_nofile $((connections * 2));
error_log $work/nginx/error.log warn;
events {
    worker_connections $connections;
}
stream {
    upstream lumora_servers {
        least_conn;
$upstreams    }
    server {
        listen 127.0.0.1:$nginx_port backlog=2048;
        proxy_pass lumora_servers;
        proxy_protocol on;
        proxy_connect_timeout 5s;
        proxy_timeout 10m;
    }
}
CONF
    : >"$work/nginx/error.log"
    "$nginx_bin" -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" \
        -g "daemon off; pid $work/nginx/nginx.pid;" </dev/null &
    nginx_pid=$!
    for _ in $(seq 50); do
        if (exec 3<>"/dev/tcp/127.0.0.1/$nginx_port") 2>/dev/null; then
            started=1
            break
        fi
        if ! kill -0 "$nginx_pid" 2>/dev/null; then
            break
        fi
        sleep 0.1
    done
    [ "$started" -eq 1 ] && break
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=""
    if ! grep -q "Address already in use" "$work/nginx/error.log"; then
        echo "scale-test.sh: nginx did not start:" >&2
        tail -n 5 "$work/nginx/error.log" >&2
        exit 1
    fi
done
if [ "$started" -ne 1 ]; then
    echo "scale-test.sh: found no free port for nginx" >&2
    exit 1
fi

republish="'$tools/lumora-publish' --store '$work/store' --number 1 '$work/full-1235' >'$work/republish.log'"
echo "scale test: $sessions sessions through nginx on 127.0.0.1:$nginx_port to $servers servers (ports ${ports[*]})"
set +e
"$tools/lumora-load" --server "127.0.0.1:$nginx_port" --store "$work/store" --sessions "$sessions" \
    --distributions 1,2 --midway "$republish" --timeout 300 >"$work/load.out"
load_rc=$?
set -e
summary="$(tail -n 1 "$work/load.out")"

# Every server must have had its share, and none may have ended a session for a reason of its own.
shares=()
balanced=1
for i in $(seq "$servers"); do
    count="$(grep -c ' session #' "$work/server-$i.log" || true)"
    shares+=("$count")
    [ "$count" -gt 0 ] || balanced=0
    peak="$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/${server_pids[$((i - 1))]}/status" 2>/dev/null || true)"
    [ -n "$peak" ] && shares[-1]+=" sessions, peak $((peak / 1024)) MB"
done
closed="$(cat "$work"/server-*.log | grep -c 'result=closed' || true)"
refused="$(cat "$work"/server-*.log | grep -c 'result=refused' || true)"
# Each server's peak resident size must stay under this.
peak_limit_mb=300
over=0
for pid in "${server_pids[@]}"; do
    peak="$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$pid/status" 2>/dev/null || true)"
    [ -z "$peak" ] || [ $((peak / 1024)) -lt "$peak_limit_mb" ] || over=1
done

field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<" $summary"; }
result=ok
[ "$load_rc" -eq 0 ] || result=FAILED
[ "$balanced" -eq 1 ] || result=FAILED
[ "$closed" -eq 0 ] || result=FAILED
[ "$refused" -eq 0 ] || result=FAILED
[ "$over" -eq 0 ] || result=FAILED
printf 'servers: %s\n' "$(IFS=';'; echo "${shares[*]}" | sed 's/;/; /g')"
[ "$closed" -eq 0 ] || echo "servers closed $closed sessions early; see $work/server-*.log" >&2
[ "$balanced" -eq 1 ] || echo "not every server got sessions" >&2
[ "$refused" -eq 0 ] || echo "servers refused $refused sessions; see $work/server-*.log" >&2
[ "$over" -eq 0 ] || echo "a server's peak resident size reached $peak_limit_mb MB" >&2
bytes="$(field bytes)"
echo "scale test: $(field right) of $sessions sessions right through nginx to $servers servers, $(field at-once) open" \
    "at once, versions $(field versions) (re-published midway), $(awk "BEGIN { printf \"%.1f\", ${bytes:-0} / 1e6 }") MB" \
    "in $(field seconds) s: $result"
[ "$result" = ok ]
