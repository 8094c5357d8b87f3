# bash completion for bivisor: its options, the values of --color, and file
# names (after -- only file names).
_bivisor() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local i
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == -- ]]; then
            COMPREPLY=($(compgen -f -- "$cur"))
            return
        fi
    done
    case $cur in
    --color=*)
        COMPREPLY=($(compgen -W 'auto always never' -- "${cur#--color=}"))
        return
        ;;
    -*)
        COMPREPLY=($(compgen -W '--help --version --list --align --color= --' -- "$cur"))
        [[ ${COMPREPLY[0]} == --color= ]] && compopt -o nospace
        return
        ;;
    esac
    COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _bivisor bivisor
