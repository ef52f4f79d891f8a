#!/usr/bin/env bash
# Builds the program, starts the reference update server with the demo compilation on a free loopback
# port (scripts/demo-server.sh), and starts the program against it. The server stops with the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)"
bash scripts/demo-server.sh --stop
server="$(bash scripts/demo-server.sh --background --port 0)"
trap 'bash scripts/demo-server.sh --stop' EXIT
build/src/lumora-patcher "$@" --server "$server"
