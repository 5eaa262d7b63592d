# fish completion for quendral.
complete -c quendral -l check -d 'Report what each source holds that its author should fix'
complete -c quendral -l strict -d 'Count warnings as errors'
complete -c quendral -s v -l verbose -d 'Report each step'
complete -c quendral -s h -l help -d 'Show the usage'
complete -c quendral -s V -l version -d 'Show the version'
