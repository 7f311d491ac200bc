# bash completion for selvarin-cli                                   -*- shell-script -*-

# Names of files (or, with "dirs", folders only) that begin with the word being completed;
# "containers" keeps folders and files ending in .encrypted. One name a line, so that names with
# spaces stay whole.
_selvarin_cli_paths() {
    local cur=$1 kind=$2
    compopt -o filenames 2>/dev/null || true
    case $kind in
        dirs) mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
        containers)
            mapfile -t COMPREPLY < <(compgen -d -- "$cur"; compgen -f -X '!*.encrypted' -- "$cur")
            ;;
        *) mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
    esac
}

_selvarin_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local cword=$COMP_CWORD
    COMPREPLY=()

    # "--password-file=PATH": bash splits the word at "=".
    if [[ $prev == = && $cword -ge 2 ]]; then
        prev=${COMP_WORDS[cword - 2]}
    elif [[ $cur == = ]]; then
        cur=""
    fi

    # Options are offered once a "-" is typed, words otherwise.
    if ((cword == 1)); then
        local words="encrypt decrypt verify rekey info hide restore hidden watch"
        [[ $cur == -* ]] && words="--help --version"
        mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
        return
    fi

    case $prev in
        --password-file | --new-password-file)
            _selvarin_cli_paths "$cur" files
            return
            ;;
        --jobs)
            return
            ;;
    esac

    local command=${COMP_WORDS[1]} options="--help" paths=files
    case $command in
        encrypt) options="--password-file --jobs --help" ;;
        decrypt) options="--password-file --jobs --help" paths=containers ;;
        verify) options="--password-file --help" paths=containers ;;
        rekey) options="--password-file --new-password-file --help" paths=containers ;;
        info) paths=containers ;;
        hide | restore) ;;
        hidden) paths=none ;;
        watch)
            if ((cword == 2)); then
                local words="add remove list option start stop run log"
                [[ $cur == -* ]] && words="--help"
                mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
                return
            fi
            paths=none
            case ${COMP_WORDS[2]} in
                add) options="--password-file --help" paths=dirs ;;
                remove) paths=dirs ;;
                option)
                    if ((cword == 3)); then
                        mapfile -t COMPREPLY < <(compgen -W \
                            "delete-original encrypt-existing" -- "$cur")
                    elif ((cword == 4)); then
                        mapfile -t COMPREPLY < <(compgen -W "on off" -- "$cur")
                    fi
                    return
                    ;;
            esac
            ;;
        *) return ;;
    esac

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    elif [[ $paths != none ]]; then
        _selvarin_cli_paths "$cur" "$paths"
    fi
} &&
    complete -F _selvarin_cli selvarin-cli
