# fish completion for sonavel-cli.
# The options come from the program's own --help, so every option it has completes.

complete -c sonavel-cli -f -a '(__fish_complete_path (commandline -ct))'
for line in (sonavel-cli --language en --help 2>/dev/null |
        string replace -rf '^  (?:-([A-Za-z0-9]), )?--([A-Za-z0-9-]+)(?: <([^>]*)>)?\s*(.*)$' '$1;$2;$3;$4')
    set -l parts (string split ';' -- $line)
    set -l args -c sonavel-cli -l $parts[2] -d $parts[4]
    test -n "$parts[1]"; and set -a args -s $parts[1]
    switch $parts[2]
        case limit
            set -a args -f -a '3 6 9'
        case album
            set -a args -f -a 'folder batch'
        case format
            set -a args -x -a '(sonavel-cli --list-formats 2>/dev/null)'
        case preset
            set -a args -x -a '(sonavel-cli --list-presets 2>/dev/null)'
        case check spec
            # A built-in delivery target's id, or a delivery file.
            set -a args -r -F -a '(sonavel-cli --list-specs 2>/dev/null)'
        case '*'
            switch "$parts[3]"
                case ''
                case DIR
                    set -a args -x -a '(__fish_complete_directories (commandline -ct))'
                case FILE
                    set -a args -r -F
                case '*|*'
                    set -a args -x -a (string split '|' -- $parts[3] | string join ' ')
                case '*'
                    set -a args -x
            end
    end
    complete $args
end
