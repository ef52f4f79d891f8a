#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (build folder build-fuzz, -DLUMORA_FUZZ=ON) and runs
# each for N seconds over a copy of its seed corpus, a few at a time. Exits non-zero when any target
# crashes, leaks, runs out of time or memory, or trips a sanitizer, naming the target and its reproducer.
# Installs clang and its runtime libraries first when they are missing. Nothing is written into the tree
# but the build folder.
#
#   scripts/fuzz.sh [--seconds N] [--parallel P] [--work DIR] [TARGET...]
#
# --seconds N   time per target (default 30)
# --parallel P  targets run at once (default: the number of processors, at most 4)
# --work DIR    where the corpora, logs and reproducers go (default: a new temporary folder, removed
#               afterwards unless something failed)
# TARGET...     only these targets (names as in tests/fuzz/corpus)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=30
cpus=$(nproc 2>/dev/null || echo 2)
parallel=$((cpus < 4 ? cpus : 4))
work=""
only=()
while [ $# -gt 0 ]; do
    case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --parallel) parallel=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    -h | --help) sed -n '2,15p' "$0"; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) only+=("$1"); shift ;;
    esac
done
case "$seconds$parallel" in *[!0-9]*) echo "fuzz.sh: --seconds and --parallel take whole numbers" >&2; exit 2 ;; esac

# The build's own packages, then clang, libFuzzer's runtime and the symbolizer for readable reports.
bash scripts/setup.sh
missing=()
for p in clang libclang-rt-dev llvm; do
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
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

started=$(date +%s)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DLUMORA_FUZZ=ON -DLUMORA_WERROR=ON \
    -DLUMORA_BUILD_TESTS=OFF -DLUMORA_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$cpus" --target lumora_fuzz
built=$(date +%s)

targets=()
if [ ${#only[@]} -gt 0 ]; then
    targets=("${only[@]}")
else
    for dir in tests/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi
for t in "${targets[@]}"; do
    [ -x "build-fuzz/fuzz/fuzz_$t" ] || { echo "fuzz.sh: no target $t" >&2; exit 2; }
done

own_work=0
if [ -z "$work" ]; then
    work=$(mktemp -d "${TMPDIR:-/tmp}/lumora-fuzz.XXXXXX")
    own_work=1
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)
# The targets' own scratch folders (preferences, game folders) go to memory when it can be had: the
# preferences store waits for the disk on every save.
scratch_base=/dev/shm
[ -d "$scratch_base" ] && [ -w "$scratch_base" ] || scratch_base=$work
scratch=$(mktemp -d "$scratch_base/lumora-fuzz-scratch.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

run_target() {
    local t=$1
    local dir="$work/$t"
    rm -rf "$dir"
    mkdir -p "$dir/corpus" "$dir/artifacts" "$scratch/$t"
    cp -r "tests/fuzz/corpus/$t/." "$dir/corpus/"
    local rc=0
    LUMORA_FUZZ_TMP="$scratch/$t" \
        ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0" \
        UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
        "build-fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$dir/artifacts/" "$dir/corpus" >"$dir/log" 2>&1 || rc=$?
    echo "$rc" >"$dir/rc"
}

running=0
for t in "${targets[@]}"; do
    if [ "$running" -ge "$parallel" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    run_target "$t" &
    running=$((running + 1))
done
wait

failed=0
printf '%-20s %12s %9s %7s %7s %9s\n' target executions exec/s cov ft corpus
for t in "${targets[@]}"; do
    dir="$work/$t"
    rc=$(cat "$dir/rc")
    final_stat() { sed -n "s/^stat::$1: *//p" "$dir/log" | tail -1; }
    last=$(grep -E '^#[0-9]+' "$dir/log" | tail -1 || true)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
    units=$(find "$dir/corpus" -type f | wc -l)
    printf '%-20s %12s %9s %7s %7s %9s\n' "$t" "$(final_stat number_of_executed_units)" \
        "$(final_stat average_exec_per_sec)" \
        "${cov:--}" "${ft:--}" "$units"
    reproducer=$(find "$dir/artifacts" -type f | head -1)
    if [ "$rc" != 0 ] || [ -n "$reproducer" ]; then
        failed=1
        echo "FAILED: $t (exit $rc)" >&2
        grep -m1 -E 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer)|runtime error:|property failed' "$dir/log" >&2 || true
        echo "  reproducer: ${reproducer:-none written}" >&2
        echo "  log:        $dir/log" >&2
        if [ -n "$reproducer" ]; then
            echo "  rerun:      build-fuzz/fuzz/fuzz_$t $reproducer" >&2
        fi
    fi
done
echo "build $((built - started)) s, fuzzing $(($(date +%s) - built)) s"

if [ "$failed" -ne 0 ]; then
    echo "fuzz.sh: failures above; everything is kept in $work" >&2
    exit 1
fi
if [ "$own_work" -eq 1 ]; then
    rm -rf "$work"
fi
