# bash completion for mirolvanta-cli                               -*- shell-script -*-

_mirolvanta_cli() {
  local cur prev words cword
  _init_completion || return

  local commands="lock unlock shred rekey status setup passwd"
  if [[ $cword -eq 1 ]]; then
    COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
    return
  fi
  case $prev in
    --password-file | --old-password-file)
      _filedir
      return
      ;;
  esac
  local options
  case ${words[1]} in
    lock) options="--password-file --password-stdin" ;;
    unlock) options="--password-file --password-stdin --old-password-file" ;;
    shred) options="--yes --password-file --password-stdin" ;;
    rekey) options="--password-file --password-stdin --old-password-file" ;;
    passwd) options="--forgot" ;;
    status) options="" ;;
    *) return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  [[ ${words[1]} == setup || ${words[1]} == passwd ]] && return
  _filedir
} && complete -F _mirolvanta_cli mirolvanta-cli
