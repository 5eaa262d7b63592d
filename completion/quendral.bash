# bash completion for quendral and quendral-view.              -*- shell-script -*-
# Installed as share/bash-completion/completions/quendral and, the same
# file, as .../quendral-view: bash-completion loads a command's file by the
# command's name.

_quendral() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W '--check --strict --verbose --help --version' -- "$cur")
    return
  fi
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

# Options, then the help file; after a help file, the names of its blocks,
# which quendral-view --list-names gives.
_quendral_view() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  case $prev in
    -o)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
      ;;
    --search)
      COMPREPLY=()
      return
      ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W '--check --source --search --html --list-names
      --no-pager --match-case --lf -o --help --version' -- "$cur")
    return
  fi
  # The first operand is the help file; a block name follows it only when no
  # option makes the command another.
  local i word file='' other=''
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    case $word in
      --check | --source | --html | --list-names) other=1 ;;
      --search | -o) ((i++)) ;;
      -*) ;;
      *) [[ -z $file ]] && file=$word ;;
    esac
  done
  if [[ -n $file && -z $other ]]; then
    local names
    names=$("${COMP_WORDS[0]}" --list-names "${file/#\~/$HOME}" 2>/dev/null) || return
    mapfile -t COMPREPLY < <(compgen -W "$names" -- "$cur")
    return
  fi
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

complete -o filenames -F _quendral quendral
complete -o filenames -F _quendral_view quendral-view
