# bash completion for ferrix.
#
# Offers the options after a "-", "eof" as the value of -d, nothing where
# -s, -l, -d, -retries, -sector, -maxbad or -timeout wait for a number, and file names everywhere else,
# the map of -map, the page of -mapview and absolute paths included: an
# argument that begins with "/" and holds a second "/" is a name to ferrix.
# The option words are those of ferrix --help; the tests hold them to it. Two dashes offer the long
# forms that ferrix takes of its words of more than one letter.

_ferrix() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  # Walk the words before the cursor as ferrix walks its arguments: a lone
  # -s, -l or -d, and -map, -mapview, -retries, -sector, -maxbad and
  # -timeout, take the next argument as their value, whatever it holds, and
  # an empty argument counts for nothing.
  local value_of='' word i
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i],,}
    [[ -z $word ]] && continue
    if [[ -n $value_of ]]; then
      value_of=''
    elif [[ $word == [-/][sld] ]]; then
      value_of=${word:1}
    elif [[ $word =~ ^(--|[-/])(map|mapview|retries|sector|maxbad|timeout)$ ]]; then
      value_of=${BASH_REMATCH[2]}
    fi
  done

  COMPREPLY=()
  case $value_of in
    s | l | retries | sector | maxbad | timeout)
      compopt +o default
      return
      ;;
    map | mapview) return ;;
    d)
      compopt +o default
      mapfile -t COMPREPLY < <(compgen -W 'eof' -- "${cur,,}")
      return
      ;;
  esac
  if [[ $cur == -* ]]; then
    local words='-s -l -d -deof -seekeof -rescue -map -mapview -retries'
    words+=' -sector'
    words+=' -noscrape -reverse -maxbad -timeout -progress'
    words+=' -verify -debug -? -h -help --help --version'
    if [[ $cur == --* ]]; then
      words+=' --seekeof --rescue --map --mapview --retries --sector'
      words+=' --noscrape --reverse --maxbad --timeout --progress --verify --debug'
    fi
    mapfile -t COMPREPLY < <(compgen -W "$words" -- "${cur,,}")
  fi
  # Otherwise COMPREPLY stays empty and "-o default" completes file names.
}

complete -o default -F _ferrix ferrix
