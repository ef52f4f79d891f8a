#!/usr/bin/env bash
# Writes the demo compilation (invented addons with .toc and Lua files, a Lumora.txt release tag) into
# OUTDIR, which must be empty or absent. The output is the same on every run.
# Usage: scripts/make-demo-distribution.sh OUTDIR [--lite] [--revision N]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -lt 1 ]; then
    echo "usage: $0 OUTDIR [--lite] [--revision N]" >&2
    exit 2
fi
build="${LUMORA_BUILD_DIR:-$root/build}"
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target lumora-demo-distribution >/dev/null
exec "$build/tools/lumora-demo-distribution" "$@"
