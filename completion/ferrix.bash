# bash completion for ferrix.
#
# Offers the options after a "-", "eof" as the value of -d, nothing where
# -s, -l or -d wait for a number, and file names everywhere else, absolute
# paths included: an argument that begins with "/" and holds a second "/" is
# a name to ferrix.

_ferrix() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  # Walk the words before the cursor as ferrix walks its arguments: a lone
  # -s, -l or -d takes the next argument as its value, whatever it holds,
  # and an empty argument counts for nothing.
  local value_of='' word i
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i],,}
    [[ -z $word ]] && continue
    if [[ -n $value_of ]]; then
      value_of=''
    elif [[ $word == [-/][sld] ]]; then
      value_of=${word:1}
    fi
  done

  COMPREPLY=()
  case $value_of in
    s | l)
      compopt +o default
      return
      ;;
    d)
      compopt +o default
      mapfile -t COMPREPLY < <(compgen -W 'eof' -- "${cur,,}")
      return
      ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W \
      '-s -l -d -deof -seekeof -rescue -progress -debug -help --help --version' \
      -- "${cur,,}")
  fi
  # Otherwise COMPREPLY stays empty and "-o default" completes file names.
}

complete -o default -F _ferrix ferrix
