#!/bin/sh
# Installs the build in $1 into a staging directory (DESTDIR and a prefix of
# its own), checks the layout and runs the installed binary.
set -eu
build="$1"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix /opt/bivisor-test >/dev/null
root="$stage/opt/bivisor-test"
test -x "$root/bin/bivisor" || { echo "no bin/bivisor"; exit 1; }
test -f "$root/share/man/man1/bivisor.1" || { echo "no share/man/man1/bivisor.1"; exit 1; }
test -x "$root/bin/git-bivisor" || { echo "no bin/git-bivisor"; exit 1; }
test -f "$root/share/bash-completion/completions/bivisor" || { echo "no bash completion"; exit 1; }
test -f "$root/share/zsh/vendor-completions/_bivisor" || { echo "no zsh completion"; exit 1; }
# The bash completion offers the options and the values of --color.
words=$(bash -c '. "$1"; COMP_WORDS=(bivisor --color=n); COMP_CWORD=1; _bivisor
        printf "%s " "${COMPREPLY[@]}"; COMP_WORDS=(bivisor --al); _bivisor
        printf "%s" "${COMPREPLY[@]}"' sh "$root/share/bash-completion/completions/bivisor")
[ "$words" = "never --align" ] || { echo "bash completion offers: $words"; exit 1; }
status=0
out=$("$root/bin/bivisor" </dev/null) || status=$?
[ "$status" -eq 1 ] || { echo "status $status"; exit 1; }
[ "$out" = "$(printf 'bivisor v1.0.4\n\nArguments missing.\nUsage:\n  bivisor file1 [file2]')" ] ||
    { echo "unexpected output: $out"; exit 1; }
echo "installed layout and usage text as expected"
