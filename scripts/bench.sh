#!/usr/bin/env bash
# Builds the benchmarks in a Release build and runs them one after another; each prints its figures, the
# ratios measured in the same run and whether its target is met. Pass names to run only some of them:
#   scripts/bench.sh prefs_bench lookup_bench
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
benches=("$@")
if [ ${#benches[@]} -eq 0 ]; then
    benches=(prefs_bench lookup_bench toc_bench protection_bench installer_bench file_check_bench download_bench
             install_bench server_scale_bench server_hostile_bench addon_manager_bench update_check_bench)
fi
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release -j "$(nproc 2>/dev/null || echo 2)" --target "${benches[@]}"
export LUMORA_BINARY_DIR="$PWD/build-release"
for bench in "${benches[@]}"; do
    echo "== $bench =="
    QT_QPA_PLATFORM=offscreen "build-release/bench/$bench"
done
