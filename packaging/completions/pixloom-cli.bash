# bash completion for pixloom-cli
# Commands, their options, the values of options that take a choice, and
# file names: bitmaps for to-cat, .cat files for to-bmp, info, check and
# extract, any picture for import and send, serial ports for --port. "-",
# standard input or output, is typed rather than offered.

_pixloom_cli() {
  local cur prev words cword
  if declare -F _init_completion >/dev/null 2>&1; then
    _init_completion || return
  else
    COMPREPLY=()
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  fi

  local commands="to-cat to-bmp import info check extract send receive ports"
  if ((cword == 1)); then
    if [[ $cur == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W "--help --version" -- "$cur")
    else
      mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
    fi
    return
  fi

  local command=${words[1]} options files
  case $command in
    to-cat)
      options="-m --memory -o --output --palette --black-to-blue --creator -y --yes
               --ignore-invalid -h --help --version"
      files='@(bmp|BMP)' ;;
    to-bmp)
      options="-o --output -y --yes --keep-temp --format --look --scale -h --help --version"
      files='@(cat|Cat|CAT)' ;;
    import)
      options="-m --memory -o --output --creator -y --yes --bmp --fit --dither --look
               -h --help --version"
      files='@(png|PNG|jpg|JPG|jpeg|JPEG|gif|GIF|bmp|BMP|webp|WEBP)' ;;
    info | check)
      options="--json -h --help --version"
      files='@(cat|Cat|CAT)' ;;
    extract)
      options="-o --output -y --yes --nonempty --format --look --scale -h --help --version"
      files='@(cat|Cat|CAT)' ;;
    send)
      options="--port -m --memory --stop-bits --wait -y --yes --palette --black-to-blue
               --ignore-invalid --fit --dither --look -h --help --version"
      files='@(cat|Cat|CAT|png|PNG|jpg|JPG|jpeg|JPEG|gif|GIF|bmp|BMP|webp|WEBP)' ;;
    receive)
      options="--port -o --output -y --yes --stop-bits --format --look --scale -h --help
               --version"
      files='' ;;
    ports)
      options="-h --help --version"
      files='' ;;
    *)
      return ;;
  esac

  # The value of the option before the cursor.
  case $prev in
    -m | --memory)
      mapfile -t COMPREPLY < <(compgen -W "1 2 3 4 5 6" -- "$cur")
      return ;;
    --palette)
      mapfile -t COMPREPLY < <(compgen -W "windows casio" -- "$cur")
      return ;;
    --fit)
      mapfile -t COMPREPLY < <(compgen -W "letterbox crop stretch" -- "$cur")
      return ;;
    --dither)
      mapfile -t COMPREPLY < <(compgen -W "diffusion ordered none" -- "$cur")
      return ;;
    --look)
      mapfile -t COMPREPLY < <(compgen -W "bitmap calculator" -- "$cur")
      return ;;
    --format)
      if [[ $command == extract ]]; then
        mapfile -t COMPREPLY < <(compgen -W "cat bmp png" -- "$cur")
      elif [[ $command == receive ]]; then
        mapfile -t COMPREPLY < <(compgen -W "cat png" -- "$cur")
      else
        mapfile -t COMPREPLY < <(compgen -W "bmp png" -- "$cur")
      fi
      return ;;
    --scale)
      mapfile -t COMPREPLY < <(compgen -W "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16" -- "$cur")
      return ;;
    --stop-bits)
      mapfile -t COMPREPLY < <(compgen -W "1 2" -- "$cur")
      return ;;
    --port)
      mapfile -t COMPREPLY < <(compgen -G "/dev/serial/by-id/*"; compgen -G "/dev/ttyUSB*"
        compgen -G "/dev/ttyACM*")
      mapfile -t COMPREPLY < <(compgen -W "${COMPREPLY[*]}" -- "$cur")
      return ;;
    --creator | --wait)
      return ;;
    -o | --output)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return ;;
  esac

  # After "--" only file names.
  local i dashes=0
  for ((i = 2; i < cword; i++)); do
    [[ ${words[i]} == -- ]] && dashes=1
  done

  if [[ $cur == -* ]] && ((!dashes)); then
    mapfile -t COMPREPLY < <(compgen -W "$options --" -- "$cur")
    return
  fi
  # Folders, and files of the command's kind.
  [[ -z $files ]] && return
  mapfile -t COMPREPLY < <(compgen -d -- "$cur")
  local named
  mapfile -t named < <(shopt -s extglob; compgen -f -X "!*.$files" -- "$cur")
  COMPREPLY+=("${named[@]}")
  compopt -o filenames 2>/dev/null
}

complete -F _pixloom_cli pixloom-cli
