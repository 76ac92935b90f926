#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The bash completion of travenquoridex-cli, as a user at a prompt meets it: each case is the
# command line up to the cursor (^), and the words offered, sorted ("-" for none).
#
#   tests/package/completion.sh COMPLETION_FILE [BIN_DIR]
#
# BIN_DIR holds the travenquoridex-cli whose sample scenarios are offered (by default the
# installed one). scripts/check-package runs it on the completion file in the package.
set -uo pipefail
completion=$(realpath "$1")
bin_dir=${2:-/usr/bin}
samples=$(realpath -m "$bin_dir/../share/travenquoridex/samples/scenarios")

source /usr/share/bash-completion/bash_completion
source "$completion"
# Outside a real completion compopt refuses to run; what it would set is not under test.
compopt() { :; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir folder
touch UH1_app.led UH1_boot.LED notes.txt flaky.scn
PATH=$bin_dir:$PATH

# Splits the line as bash does before it calls the completion: at blanks, and around "="
# (one of bash's word-break characters). The cursor is at the end of the line.
complete_line() {
    local line=$1 word
    COMP_WORDS=()
    for word in $line; do
        while [[ $word == *=* ]]; do
            COMP_WORDS+=("${word%%=*}" "=")
            word=${word#*=}
        done
        [[ -n $word ]] && COMP_WORDS+=("$word")
    done
    [[ $line == *" " || $line == *= ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _travenquoridex_cli travenquoridex-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    if ((${#COMPREPLY[@]} == 0)); then echo -; else printf '%s\n' "${COMPREPLY[@]}" | sort | xargs; fi
}

installed=$(printf '%s\n' "$samples"/*.scn | sort | xargs)
failed=0
total=0
while IFS='|' read -r name line expected; do
    [[ -z $name || $name == \#* ]] && continue
    line=${line#"${line%%[! ]*}"}
    line=${line%%^*}
    expected=${expected//@installed/$installed}
    expected=$(echo $expected | tr ' ' '\n' | sort | xargs)
    got=$(complete_line "$line")
    total=$((total + 1))
    if [[ $got != "$expected" ]]; then
        failed=$((failed + 1))
        printf 'FAIL %s: "%s"\n  expected: %s\n  got:      %s\n' "$name" "$line" "$expected" "$got"
    fi
done <<'EOF'
# name                         | line, ^ at the cursor                            | offered
commands first                 | travenquoridex-cli ^                              | check history list pack station update
a command by its start         | travenquoridex-cli up^                            | update
update takes update files      | travenquoridex-cli update ^                       | UH1_app.led UH1_boot.LED folder
check takes them after options | travenquoridex-cli --json check ^                 | UH1_app.led UH1_boot.LED folder
one file only                  | travenquoridex-cli check UH1_app.led ^            | -
list takes no file             | travenquoridex-cli list ^                         | -
pack reads any file            | travenquoridex-cli pack ^                         | UH1_app.led UH1_boot.LED flaky.scn folder notes.txt
pack writes any file           | travenquoridex-cli pack fw.bin -o ^               | UH1_app.led UH1_boot.LED flaky.scn folder notes.txt
options of update              | travenquoridex-cli update --^                     | --capture --device-dump --help --history --json --no-history --path --pid --quiet --serial --simulate --simulate= --version --vid --wait
pack adds its own options      | travenquoridex-cli pack --r^                      | --range --record-size
pack's input formats           | travenquoridex-cli pack fw.hex --format ^         | bin elf hex srec
a base address is a value      | travenquoridex-cli pack fw.bin --base ^           | -
station adds its own options   | travenquoridex-cli station --a^                   | --all
history adds its own options   | travenquoridex-cli history --l^                   | --limit
--capture belongs to update    | travenquoridex-cli check --ca^                    | -
history takes no file          | travenquoridex-cli history ^                      | -
a history is any file          | travenquoridex-cli update UH1_app.led --history ^ | UH1_app.led UH1_boot.LED flaky.scn folder notes.txt
a date is a value              | travenquoridex-cli history --since 2026-12-17 ^   | -
the history file is no command | travenquoridex-cli --history h.jsonl ^            | check history list pack station update
--all belongs to station       | travenquoridex-cli update --a^                    | -
station takes update files     | travenquoridex-cli station ^                      | UH1_app.led UH1_boot.LED folder
a path is a value, not the file | travenquoridex-cli station --path usb-1-1:1.0 ^  | UH1_app.led UH1_boot.LED folder
record size belongs to pack    | travenquoridex-cli update --r^                    | -
both forms of simulate         | travenquoridex-cli update --sim^                  | --simulate --simulate=
scenario files and the samples | travenquoridex-cli update --simulate=^            | flaky.scn folder @installed
scenario by its start          | travenquoridex-cli update --simulate=fl^          | flaky.scn
bare simulate is a flag        | travenquoridex-cli --simulate ^                   | check history list pack station update
a number is typed, not chosen  | travenquoridex-cli update --wait ^                | -
the value is not the command   | travenquoridex-cli --wait 5 ^                     | check history list pack station update
no value for the vendor ID     | travenquoridex-cli list --vid ^                   | -
the dump is any file           | travenquoridex-cli update --device-dump ^         | UH1_app.led UH1_boot.LED flaky.scn folder notes.txt
after the dump comes the file  | travenquoridex-cli update --device-dump out.bin ^ | UH1_app.led UH1_boot.LED folder
EOF
echo "completion: $((total - failed)) of $total cases as expected"
((failed == 0))
