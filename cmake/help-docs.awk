# Turns a program's --help text into its manual page (mode=man) or its shell completion (mode=bash, zsh,
# fish), so that both follow the options the program itself lists.
#   awk -v mode=man -v prog=NAME -v version=V -f help-docs.awk PAGE.txt HELP.txt
#   awk -v mode=bash -v prog=NAME -f help-docs.awk /dev/null HELP.txt
# PAGE.txt is the page's own text: its first line is the NAME line's summary, then sections, each
# starting with a line "== TITLE"; the section whose text is the line "@HELP@" receives the help's
# sections (commands, options, arguments). The help text: "Usage:" lines, a description, then sections
# headed by a line ending in ":" whose entries are "  TAG  TEXT" with continuation lines indented deeper.

function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
# Text for roff: backslashes and hyphens escaped, no line starting with a control character.
function roff(s) {
    gsub(/\\/, "\\e", s)
    gsub(/-/, "\\-", s)
    if (s ~ /^[.']/) s = "\\&" s
    return s
}
function addEntry(tag, text) {
    n_entries++
    entry_section[n_entries] = n_sections
    entry_tag[n_entries] = tag
    entry_text[n_entries] = text
}

# The page's own text.
FILENAME == ARGV[1] {
    if (FNR == 1) { summary = $0; next }
    if ($0 ~ /^== /) { n_page++; page_title[n_page] = substr($0, 4); page_body[n_page] = ""; next }
    if (n_page > 0) page_body[n_page] = page_body[n_page] $0 "\n"
    next
}

# The help text.
{
    line = $0
    gsub(/\t/, "        ", line)
    # The program's name without the folder it ran from.
    if (line ~ /^Usage: /) { in_usage = 1; usage[++n_usage] = trim(substr(line, 8)); sub(/^[^ ]*\//, "", usage[n_usage]); next }
    if (in_usage && line ~ /^ +[^ ]/ && n_sections == 0) {
        usage[++n_usage] = trim(line)
        next
    }
    in_usage = 0
    if (line ~ /^[^ ].*:$/) {
        n_sections++
        section_title[n_sections] = substr(line, 1, length(line) - 1)
        current = 0
        next
    }
    if (line ~ /^ *$/) { current = 0; if (n_sections == 0 && description != "") description = description "\n"; next }
    if (n_sections == 0) { description = description (description == "" ? "" : " ") trim(line); next }
    if (line ~ /^  [^ ]/) {
        rest = substr(line, 3)
        gap = match(rest, /   *[^ ]/)
        if (gap) {
            addEntry(substr(rest, 1, RSTART - 1), trim(substr(rest, RSTART)))
            text_column = 2 + RSTART + RLENGTH - 1
        } else if (text_column && length(line) > text_column && substr(line, text_column - 1, 1) == " ")
            # A tag as long as its column leaves one space before the text.
            addEntry(trim(substr(line, 3, text_column - 3)), trim(substr(line, text_column)))
        else addEntry(trim(rest), "")
        current = n_entries
        next
    }
    if (current && line ~ /^   +[^ ]/) {
        entry_text[current] = entry_text[current] (entry_text[current] == "" ? "" : " ") trim(line)
        next
    }
    # A paragraph inside a section, after its entries.
    section_note[n_sections] = section_note[n_sections] (section_note[n_sections] == "" ? "" : " ") trim(line)
}

# The options of the help: names (long and short) and whether each takes a value, with the value's kind
# (file, folder or other) for the completions.
function collectOptions(    i, tag, parts, n, j, word, value) {
    for (i = 1; i <= n_entries; i++) {
        tag = entry_tag[i]
        if (tag !~ /^-/) continue
        value = ""
        if (match(tag, /[ =]<?[A-Za-z_:|\[\]]+>?$/)) {
            value = trim(substr(tag, RSTART + 1))
            tag = substr(tag, 1, RSTART - 1)
        }
        n = split(tag, parts, /, */)
        n_options++
        option_long[n_options] = ""
        option_short[n_options] = ""
        for (j = 1; j <= n; j++) {
            word = trim(parts[j])
            if (word ~ /^--/) option_long[n_options] = substr(word, 3)
            else if (word ~ /^-/) option_short[n_options] = substr(word, 2)
        }
        gsub(/[<>]/, "", value)
        option_value[n_options] = value
        option_kind[n_options] = value == "" ? "" : value ~ /(^|[^A-Z])DIR/ || value ~ /^dir/ ? "dir" : value ~ /FILE|file|PATH/ ? "file" : "other"
        option_help[n_options] = entry_text[i]
    }
}
function collectCommands(    i, word) {
    for (i = 1; i <= n_entries; i++) {
        if (section_title[entry_section[i]] !~ /^Commands/) continue
        word = entry_tag[i]
        sub(/ .*/, "", word)
        commands = commands (commands == "" ? "" : " ") word
    }
}
# A short description for a completion menu: the first sentence, at most 70 characters.
function short(s) {
    sub(/[.;] .*/, "", s)
    sub(/\.$/, "", s)
    if (length(s) > 70) s = substr(s, 1, 67) "..."
    return s
}
function quoteSingle(s) { gsub(/'/, "'\\''", s); return "'" s "'" }

function writeMan(    i, s, k, body, n_lines, lines, l, para) {
    printf ".TH %s 1 \"\" \"%s %s\" \"User Commands\"\n", toupper(prog), prog, version
    printf ".SH NAME\n%s \\- %s\n", roff(prog), roff(summary)
    if (n_usage) {
        print ".SH SYNOPSIS"
        for (i = 1; i <= n_usage; i++) {
            s = usage[i]
            print (i > 1 ? ".br\n" : "") ".B " roff(substr(s, 1, index(s " ", " ") - 1))
            if (index(s, " ")) print roff(substr(s, index(s, " ") + 1))
        }
    }
    for (k = 1; k <= n_page; k++) {
        printf ".SH %s\n", roff(page_title[k])
        if (page_body[k] ~ /^[ \n]*@HELP@[ \n]*$/) {
            if (description != "") {
                n_lines = split(description, lines, "\n")
                for (l = 1; l <= n_lines; l++) if (lines[l] != "") print ".PP\n" roff(lines[l])
            }
            for (s = 1; s <= n_sections; s++) {
                printf ".SS %s\n", roff(section_title[s])
                for (i = 1; i <= n_entries; i++) {
                    if (entry_section[i] != s) continue
                    printf ".TP\n.B %s\n%s\n", roff(entry_tag[i]), roff(entry_text[i])
                }
                if (section_note[s] != "") print ".PP\n" roff(section_note[s])
            }
            continue
        }
        # Paragraphs separated by blank lines; a line starting with two spaces is shown as it stands.
        n_lines = split(page_body[k], lines, "\n")
        para = 0
        for (l = 1; l <= n_lines; l++) {
            if (lines[l] ~ /^ *$/) { para = 0; continue }
            if (lines[l] ~ /^  /) {
                if (para != 2) print ".PP\n.nf"
                print roff(substr(lines[l], 3))
                if (l == n_lines || lines[l + 1] !~ /^  /) print ".fi"
                para = 2
                continue
            }
            if (!para) print ".PP"
            print roff(lines[l])
            para = 1
        }
    }
}

function writeBash(    fn, i, words, values, files, dirs) {
    fn = "_" prog
    gsub(/-/, "_", fn)
    for (i = 1; i <= n_options; i++) {
        if (option_long[i] != "") words = words " --" option_long[i]
        if (option_short[i] != "") words = words " -" option_short[i]
        if (option_kind[i] == "") continue
        s = (option_long[i] != "" ? "--" option_long[i] : "") (option_long[i] != "" && option_short[i] != "" ? "|" : "") (option_short[i] != "" ? "-" option_short[i] : "")
        if (option_kind[i] == "dir") dirs = dirs (dirs == "" ? "" : "|") s
        else if (option_kind[i] == "file") files = files (files == "" ? "" : "|") s
        else values = values (values == "" ? "" : "|") s
    }
    printf "# bash completion for %s (made from its --help)\n", prog
    printf "%s() {\n", fn
    print "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD - 1]}\""
    print "    case \"$prev\" in"
    if (dirs != "") printf "    %s)\n        COMPREPLY=($(compgen -d -- \"$cur\"))\n        return ;;\n", dirs
    if (files != "") printf "    %s)\n        COMPREPLY=($(compgen -f -- \"$cur\"))\n        return ;;\n", files
    if (values != "") printf "    %s)\n        COMPREPLY=()\n        return ;;\n", values
    print "    esac"
    if (commands != "") {
        print "    if [ \"$COMP_CWORD\" -eq 1 ] && [[ \"$cur\" != -* ]]; then"
        printf "        COMPREPLY=($(compgen -W %s -- \"$cur\"))\n", quoteSingle(commands)
        print "        return"
        print "    fi"
    }
    print "    if [[ \"$cur\" == -* ]]; then"
    printf "        COMPREPLY=($(compgen -W %s -- \"$cur\"))\n", quoteSingle(trim(words))
    print "    else"
    print "        COMPREPLY=($(compgen -f -- \"$cur\"))"
    print "    fi"
    print "}"
    printf "complete -o filenames -F %s %s\n", fn, prog
}

function zshEscape(s) { gsub(/\\/, "\\\\", s); gsub(/\[/, "\\[", s); gsub(/\]/, "\\]", s); gsub(/:/, "\\:", s); gsub(/'/, "'\\''", s); return s }
function writeZsh(    i, spec, action, names) {
    printf "#compdef %s\n# zsh completion for %s (made from its --help)\n", prog, prog
    print "_arguments -s \\"
    for (i = 1; i <= n_options; i++) {
        action = option_kind[i] == "dir" ? ":" zshEscape(option_value[i]) ":_files -/" : option_kind[i] == "file" ? ":" zshEscape(option_value[i]) ":_files" : option_kind[i] == "other" ? ":" zshEscape(option_value[i]) ": " : ""
        if (option_long[i] != "" && option_short[i] != "") {
            names = "(-" option_short[i] " --" option_long[i] ")'{-" option_short[i] ",--" option_long[i] "}'"
            printf "    '%s[%s]%s' \\\n", names, zshEscape(short(option_help[i])), action
        } else {
            spec = option_long[i] != "" ? "--" option_long[i] : "-" option_short[i]
            printf "    '%s[%s]%s' \\\n", spec, zshEscape(short(option_help[i])), action
        }
    }
    if (commands != "") printf "    '1::command:(%s)' \\\n", commands
    print "    '*:file:_files'"
}

function fishEscape(s) { gsub(/\\/, "\\\\", s); gsub(/'/, "\\'", s); return "'" s "'" }
function writeFish(    i, line) {
    printf "# fish completion for %s (made from its --help)\n", prog
    if (commands != "")
        printf "complete -c %s -n __fish_use_subcommand -f -a %s\n", prog, fishEscape(commands)
    for (i = 1; i <= n_options; i++) {
        line = "complete -c " prog
        if (option_long[i] != "") line = line " -l " option_long[i]
        if (option_short[i] != "") line = line (length(option_short[i]) == 1 ? " -s " : " -o ") option_short[i]
        if (option_kind[i] == "dir") line = line " -r -f -a '(__fish_complete_directories)'"
        else if (option_kind[i] == "file") line = line " -r -F"
        else if (option_kind[i] == "other") line = line " -x"
        print line " -d " fishEscape(short(option_help[i]))
    }
}

END {
    collectOptions()
    collectCommands()
    if (mode == "man") writeMan()
    else if (mode == "bash") writeBash()
    else if (mode == "zsh") writeZsh()
    else if (mode == "fish") writeFish()
    else { print "help-docs.awk: unknown mode " mode > "/dev/stderr"; exit 2 }
}
