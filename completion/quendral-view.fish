# fish completion for quendral-view: options, help files, and the names of
# the blocks of the help file already on the line.
function __quendral_view_names
    set -l words (commandline -opc)
    set -e words[1]
    for word in $words
        switch $word
            case '--check' '--source' '--html' '--list-names'
                return
            case '-*'
            case '*'
                quendral-view --list-names $word 2>/dev/null
                return
        end
    end
end

complete -c quendral-view -l check -d 'Verify that each index describes its body'
complete -c quendral-view -l source -d 'Write the help source back'
complete -c quendral-view -l search -x -d 'List the lines that hold the text'
complete -c quendral-view -l html -d 'Write the help file as a web page'
complete -c quendral-view -l list-names -d 'Print the names of the blocks'
complete -c quendral-view -l no-pager -d 'Never page'
complete -c quendral-view -l match-case -d 'Search telling capitals from small letters'
complete -c quendral-view -l lf -d 'Write the help source with LF line ends'
complete -c quendral-view -s o -r -F -d 'Write this file'
complete -c quendral-view -s h -l help -d 'Show the usage'
complete -c quendral-view -l version -d 'Show the version'
complete -c quendral-view -f -a '(__quendral_view_names)'
complete -c quendral-view -F
