# bash completion for sonavel-cli.
# The options come from the program's own --help, so every option it has completes.

# One line per option: short name;long name;value placeholder (either may be empty).
_sonavel_cli_options()
{
    "$1" --language en --help 2>/dev/null |
        sed -nE 's/^  (-([A-Za-z0-9]), )?--([A-Za-z0-9-]+)( <([^>]*)>)?.*/\2;\3;\5/p'
}

_sonavel_cli()
{
    local cur prev words cword split
    _init_completion -s || return
    local program=${words[0]}

    case $prev in
        --limit)
            # Only as --limit=DB: a separate word would be an input.
            if [[ $split ]]; then
                COMPREPLY=($(compgen -W '3 6 9' -- "$cur"))
            fi
            return
            ;;
        --album)
            if [[ $split ]]; then
                COMPREPLY=($(compgen -W 'folder batch' -- "$cur"))
            fi
            return
            ;;
    esac

    local line short long value
    if [[ $prev == -* ]]; then
        while IFS=';' read -r short long value; do
            [[ $prev == "--$long" || ($short && $prev == "-$short") ]] || continue
            [[ $value ]] || break
            case $long in
                format) COMPREPLY=($(compgen -W "$("$program" --list-formats 2>/dev/null)" -- "$cur")) ;;
                preset) COMPREPLY=($(compgen -W "$("$program" --list-presets 2>/dev/null)" -- "$cur")) ;;
                check | spec)
                    # A built-in delivery target's id, or a delivery file.
                    COMPREPLY=($(compgen -W "$("$program" --list-specs 2>/dev/null)" -- "$cur"))
                    _filedir
                    ;;
                *)
                    case $value in
                        DIR) _filedir -d ;;
                        FILE) _filedir ;;
                        *'|'*) COMPREPLY=($(compgen -W "${value//|/ }" -- "$cur")) ;;
                    esac
                    ;;
            esac
            return
        done < <(_sonavel_cli_options "$program")
    fi

    if [[ $cur == -* ]]; then
        local names=()
        while IFS=';' read -r short long value; do
            names+=("--$long")
            [[ $short ]] && names+=("-$short")
        done < <(_sonavel_cli_options "$program")
        COMPREPLY=($(compgen -W "${names[*]}" -- "$cur"))
        return
    fi
    _filedir
} &&
    complete -F _sonavel_cli sonavel-cli
