#!/usr/bin/env bash
# Runs the bash completion of selvarin-cli on typed command lines and compares what it offers.
# Usage: check-completion.sh COMPLETION_FILE SELVARIN_CLI
set -euo pipefail
completion=$1 cli=$2

# shellcheck source=/dev/null
source "$completion"
status=0

# Completes the line as typed (the last word is the one being completed) and prints the offers,
# sorted, one per line.
offers() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _selvarin_cli selvarin-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    if [ ${#COMPREPLY[@]} -gt 0 ]; then printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort; fi
}
expect() {
    local want=$1
    shift
    local got
    got=$(offers "$@" | tr '\n' ' ')
    if [ "$got" != "$want" ]; then
        echo "FAIL: '$*' offers '$got', expected '$want'" >&2
        status=1
    fi
}

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
mkdir sub
touch 'a b.txt' c.txt.encrypted

#      offers (sorted)                                      the typed words
expect "decrypt "                                           selvarin-cli dec
expect "decrypt encrypt hidden hide info rekey restore verify watch " selvarin-cli ''
expect "--help --version "                                  selvarin-cli --
expect "--help --jobs --password-file "                     selvarin-cli encrypt --
expect "--help --jobs --password-file "                     selvarin-cli encrypt 'a b.txt' --
expect "--help --new-password-file --password-file "        selvarin-cli rekey --
expect "--help "                                            selvarin-cli info --
expect "a b.txt c.txt.encrypted sub "                       selvarin-cli encrypt ''
expect "c.txt.encrypted sub "                               selvarin-cli decrypt ''
expect "c.txt.encrypted sub "                               selvarin-cli verify --password-file x ''
expect "a b.txt "                                           selvarin-cli decrypt --password-file a
expect "a b.txt "                                           selvarin-cli encrypt --password-file = a
expect ""                                                   selvarin-cli encrypt --jobs ''
expect ""                                                   selvarin-cli hidden ''
expect "add list log option remove run start stop "         selvarin-cli watch ''
expect "--help "                                            selvarin-cli watch -
expect "sub "                                               selvarin-cli watch add ''
expect "--help --password-file "                            selvarin-cli watch add sub --
expect "delete-original encrypt-existing "                  selvarin-cli watch option ''
expect "off on "                                            selvarin-cli watch option delete-original ''
expect ""                                                   selvarin-cli watch list ''

# Every command the tool lists in its help is offered first.
commands=$("$cli" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z]\+\).*/\1/p')
[ -n "$commands" ] || { echo "FAIL: no commands found in '$cli --help'" >&2; exit 1; }
offered=$(offers selvarin-cli '')
for command in $commands; do
    grep -qx "$command" <<<"$offered" || {
        echo "FAIL: command '$command' is not completed" >&2
        status=1
    }
done

[ $status -eq 0 ] && echo "Completion offers what each command takes"
exit $status
