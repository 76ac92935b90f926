# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for travenquoridex-cli                   -*- shell-script -*-

_travenquoridex_cli()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        --vid | --pid | --wait | --record-size | --serial | --max-parallel | --device | --since | --limit | --base | --fill | --range)
            return
            ;;
        --format)
            COMPREPLY=($(compgen -W "hex srec elf bin" -- "$cur"))
            return
            ;;
        --path)
            # The places of the devices present, as list shows them.
            local paths
            paths=$("$1" list --json 2>/dev/null | sed -n 's/.*"path":"\([^"]*\)".*"target":true.*/\1/p')
            COMPREPLY=($(compgen -W "$paths" -- "$cur"))
            return
            ;;
        --device-dump | --capture | -o | --output | --history)
            _filedir
            return
            ;;
        --simulate)
            # Only "--simulate=SCENARIO" takes a value; a bare --simulate is a flag and the
            # word after it is completed as any other.
            if [[ $split == true ]]; then
                # A capture to replay is named after "replay:".
                if [[ $cur == replay:* ]]; then
                    local file=${cur#replay:}
                    COMPREPLY=($(compgen -f -P replay: -- "$file"))
                    return
                fi
                _filedir scn
                # Someone trying the installed tool has no scenarios of their own yet: before
                # anything is typed, offer the samples that ship beside the program too.
                local program samples
                program=$(type -P "$1")
                samples=${program%/bin/*}/share/travenquoridex/samples/scenarios
                if [[ -z $cur && $program == */bin/* && -d $samples ]]; then
                    COMPREPLY+=("$samples"/*.scn)
                fi
                return
            fi
            ;;
    esac
    [[ $split == true ]] && return

    # The command is the first word that is neither an option nor an option's value.
    local i command="" operands=0
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --vid | --pid | --path | --serial | --wait | --record-size | --max-parallel | --device-dump | --capture | -o | --output | --history | --device | --since | --limit | --format | --base | --fill | --range) ((i++)) ;;
            -*) ;;
            *) if [[ -z $command ]]; then command=${words[i]}; else ((operands++)); fi ;;
        esac
    done

    if [[ $cur == -* ]]; then
        local options="--vid --pid --path --serial --wait --simulate --simulate= --device-dump
            --json --quiet --history --no-history --help --version"
        [[ $command == pack ]] && options+=" -o --output --record-size --format --base --fill --range"
        [[ $command == update ]] && options+=" --capture"
        [[ $command == station ]] && options+=" --all --max-parallel --watch"
        [[ $command == history ]] && options+=" --device --since --limit"
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi

    case $command in
        "") COMPREPLY=($(compgen -W "update check list station pack history" -- "$cur")) ;;
        update | check | station) ((operands == 0)) && _filedir led ;;
        pack) ((operands == 0)) && _filedir ;;
    esac
} &&
    complete -F _travenquoridex_cli travenquoridex-cli

# ex: filetype=sh
