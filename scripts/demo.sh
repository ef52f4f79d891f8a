#!/usr/bin/env bash
# The program's main job on the bundled demo: builds everything, publishes the demo compilation and serves
# it with the reference update server on a free loopback port (scripts/demo-server.sh), creates a sample
# game folder, and starts the program with a private preferences folder, pointed at that server, updating
# at once. The server stops with the program.
#
#   scripts/demo.sh                 the windowed program (a first run asks for the distribution)
#   scripts/demo.sh --headless      the same update without any window
#   scripts/demo.sh --fresh ...     forget the sample game folder and preferences of earlier demo runs
#
# Further arguments go to lumora-patcher (see lumora-patcher --help).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)"

demo="$root/build/demo"
if [ "${1:-}" = "--fresh" ]; then
    shift
    rm -rf "$demo/World of Warcraft" "$demo/home"
fi

# The sample game folder: an installed game without the compilation yet.
game="$demo/World of Warcraft"
mkdir -p "$game/Interface/AddOns" "$game/WTF" "$game/WoWTest"

bash scripts/demo-server.sh --stop
server="$(bash scripts/demo-server.sh --background --port 0)"
trap 'bash scripts/demo-server.sh --stop' EXIT

# A private preferences and data folder, so the demo never touches the user's own settings.
export XDG_CONFIG_HOME="$demo/home/config"
export XDG_DATA_HOME="$demo/home/data"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"

build/src/lumora-patcher --patch --wow-folder "$game" --server "$server" "$@"
