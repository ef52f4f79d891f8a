#!/bin/sh
# Makes a program's manual page and its bash, zsh and fish completions from its --help (help-docs.awk).
#   help-docs.sh PROGRAM NAME VERSION PAGE.txt OUTPUT_DIR
set -eu
program="$1" name="$2" version="$3" page="$4" out="$5"
here="$(dirname "$0")"
mkdir -p "$out/man" "$out/bash" "$out/zsh" "$out/fish"
help="$out/$name.help"
# A sanitizer build's leak report at exit would fail the build; the tests check leaks.
if ! ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen "$program" --help >"$help" </dev/null; then
    echo "help-docs.sh: $program --help failed" >&2
    exit 1
fi
awk -v mode=man -v prog="$name" -v version="$version" -f "$here/help-docs.awk" "$page" "$help" >"$out/man/$name.1"
# Compressed without a time stamp, as Debian keeps manual pages.
gzip -9nf "$out/man/$name.1"
awk -v mode=bash -v prog="$name" -f "$here/help-docs.awk" /dev/null "$help" >"$out/bash/$name"
awk -v mode=zsh -v prog="$name" -f "$here/help-docs.awk" /dev/null "$help" >"$out/zsh/_$name"
awk -v mode=fish -v prog="$name" -f "$here/help-docs.awk" /dev/null "$help" >"$out/fish/$name.fish"
