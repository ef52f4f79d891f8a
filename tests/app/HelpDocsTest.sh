#!/usr/bin/env bash
# The manual pages and completions made from the programs' --help (cmake/help-docs.sh): each lists every
# long option its program's --help lists, the pages render without a groff warning, and the bash
# completions complete options, subcommands and folders. A small help text with roff's control characters
# checks that the converter passes any text through as text.
#   HelpDocsTest.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir="$1"
docs="$2/help-docs"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# groff's text without overstriking, so that grep sees the words.
render() { zcat "$1" | groff -man -Tutf8 -ww -P-cbou 2>"$work/groff.err"; }
# Runs a bash completion function on the words given and prints its candidates, one a line, sorted.
complete_words() {
    local file="$1" program="$2"
    shift 2
    bash -c 'source "$1"; program="$2"; shift 2; COMP_WORDS=("$program" "$@"); COMP_CWORD=$#
        fn="$(complete -p "$program" | sed "s/.* -F \([^ ]*\) .*/\1/")"; "$fn"; printf "%s\n" "${COMPREPLY[@]}" | sort' \
        - "$file" "$program" "$@"
}

for program in lumora-patcher lumora-server lumora-publish; do
    help="$docs/$program.help"
    [ -s "$help" ] || fail "no --help text of $program in $docs"
    render "$docs/man/$program.1.gz" >"$work/$program.txt" || fail "the manual page of $program does not render"
    [ ! -s "$work/groff.err" ] || fail "groff warns about the page of $program: $(cat "$work/groff.err")"
    grep -q "^NAME" "$work/$program.txt" || fail "the page of $program has no NAME section"
    grep -q "^SEE ALSO" "$work/$program.txt" || fail "the page of $program lost its own sections"
    options="$(grep -oE '^  (-[A-Za-z], )?--[a-z][a-z0-9-]*' "$help" | grep -oE -- '--[a-z][a-z0-9-]*')"
    [ -n "$options" ] || fail "no options found in the --help of $program"
    bash_words="$(complete_words "$docs/bash/$program" "$program" --)"
    for option in $options; do
        grep -qF -- "$option" "$work/$program.txt" || fail "the page of $program does not list $option"
        grep -qxF -- "$option" <<<"$bash_words" || fail "the bash completion of $program does not offer $option"
        grep -qF -- "'$option[" "$docs/zsh/_$program" || grep -qF -- ",$option}" "$docs/zsh/_$program" ||
            fail "the zsh completion of $program does not offer $option"
        grep -qE -- "-l ${option#--}( |$)" "$docs/fish/$program.fish" || fail "the fish completion of $program does not offer $option"
    done
    for shell in zsh fish; do
        if command -v "$shell" >/dev/null; then
            file="$docs/zsh/_$program"
            [ "$shell" = zsh ] || file="$docs/fish/$program.fish"
            "$shell" -n "$file" || fail "the $shell completion of $program does not parse"
        fi
    done
done

# What the updater's bash completion offers after the words typed: (words | expected candidates).
mkdir -p "$work/folders/games" "$work/folders/gear"
touch "$work/folders/game-file"
cases=(
    "--hea|--headless"
    "ro|rollback"
    "--headless --wow-folder $work/folders/ga|$work/folders/games"
)
for case in "${cases[@]}"; do
    read -r -a words <<<"${case%%|*}"
    found="$(complete_words "$docs/bash/lumora-patcher" lumora-patcher "${words[@]}" | tr '\n' ' ')"
    [ "$found" = "${case#*|} " ] || fail "completing \"${case%%|*}\" offered \"$found\", not \"${case#*|}\""
done

# Text that roff would take for requests, escapes or hyphens, and a tag as long as its column.
cat >"$work/page.txt" <<'PAGE'
a test page
== DESCRIPTION
@HELP@
== NOTES
.not a request
'not one either
PAGE
cat >"$work/help.txt" <<'HELP'
Usage: /some/folder/tester [options] FILE
Does things with back\slashes.
.starts with a dot

Options:
  --long-name VALUE      'quoted' text
  --folder DIR           where to put it
  --a-very-long-option X one space before its text
                         and a second line
HELP
awk -v mode=man -v prog=tester -v version=9.9 -f "$source_dir/cmake/help-docs.awk" "$work/page.txt" "$work/help.txt" |
    gzip >"$work/tester.1.gz"
render "$work/tester.1.gz" >"$work/tester.txt"
[ ! -s "$work/groff.err" ] || fail "groff warns about the test page: $(cat "$work/groff.err")"
expected=(
    "tester [options] FILE"
    'Does things with back\slashes.'
    ".starts with a dot"
    "'quoted' text"
    ".not a request"
    "'not one either"
    "--a-very-long-option X"
    "one space before its text and a second line"
)
flat="$(tr -s ' \n' ' ' <"$work/tester.txt")"
for text in "${expected[@]}"; do
    [[ "$flat" == *"$text"* ]] || fail "the test page lost \"$text\": $flat"
done
awk -v mode=bash -v prog=tester -f "$source_dir/cmake/help-docs.awk" /dev/null "$work/help.txt" >"$work/tester.bash"
found="$(complete_words "$work/tester.bash" tester --folder "$work/folders/g" | tr '\n' ' ')"
[ "$found" = "$work/folders/games $work/folders/gear " ] || fail "a DIR option completed to \"$found\", not the folders"
echo "the manual pages and completions list every option"
