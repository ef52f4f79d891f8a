#!/usr/bin/env bash
# Builds the Debian packages lumora-patcher_VERSION_ARCH.deb and lumora-server_VERSION_ARCH.deb in the build
# folder (default build-deb): a Release build with Debian's own build flags, without the tests and
# benchmarks, then `cpack -G DEB`. Installs the build's packages and dpkg-dev (whose dpkg-shlibdeps finds the
# packages' dependencies) when missing.
#   scripts/package.sh [--build DIR]
# LUMORA_JOBS sets the build's parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(pwd)/build-deb"
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build="$(realpath -m "$2")"; shift 2 ;;
    -h | --help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
    *) echo "package.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
jobs="${LUMORA_JOBS:-$(nproc 2>/dev/null || echo 2)}"

bash scripts/setup.sh dpkg-dev

# The flags a Debian package build uses: every hardening option, and the source folder mapped away from the
# binaries. CMake takes no CPPFLAGS, so they join the compiler's flags; given on the command line, they
# replace those of an earlier configuration.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_BUILD_TESTS=OFF -DLUMORA_BUILD_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS=$CXXFLAGS $CPPFLAGS" "-DCMAKE_EXE_LINKER_FLAGS=$LDFLAGS" >/dev/null
cmake --build "$build" -j "$jobs"

rm -f "$build"/lumora-patcher_*.deb "$build"/lumora-server_*.deb
if ! (cd "$build" && cpack -G DEB) >"$build/cpack.log" 2>&1; then
    cat "$build/cpack.log" >&2
    echo "package.sh: cpack could not make the package (log: $build/cpack.log)" >&2
    exit 1
fi
ls "$build"/lumora-patcher_*.deb "$build"/lumora-server_*.deb
