#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, quietly, with the folders of the DLLs built for
# Windows on its search path. The Wine prefix is the build's own (LUMORA_WINEPREFIX, else WINEPREFIX, else
# one in the cache of scripts/windows-build.sh); it is made on first use.
#   scripts/wine-run.sh PROGRAM.exe [ARGUMENTS...]
# LUMORA_WIN_DLL_PATH: ":"-separated Linux folders that hold the DLLs (written by windows-build.sh into
# build-win/wine-env.sh).
set -euo pipefail

export WINEPREFIX="${LUMORA_WINEPREFIX:-${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/lumora-win/wineprefix}}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko prompts: the programs need neither.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win64

if [ -n "${LUMORA_WIN_DLL_PATH:-}" ]; then
    winepath=""
    IFS=: read -r -a dirs <<<"$LUMORA_WIN_DLL_PATH"
    for d in "${dirs[@]}"; do
        [ -n "$d" ] || continue
        winepath+="${winepath:+;}Z:${d//\//\\}"
    done
    export WINEPATH="$winepath${WINEPATH:+;$WINEPATH}"
fi

wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    "$wine" wineboot --init >/dev/null 2>&1 || true
    wineserver -w || true
fi
exec "$wine" "$@"
