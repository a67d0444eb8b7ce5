#!/usr/bin/env bash
# pixloom-cli(1) holds what pixloom-cli --help says: for the general help and
# for each command that it names (its lines "pixloom-cli COMMAND ..."), every
# line of that command's own --help, options, defaults and exit statuses
# among them, is found in the rendered page.
#   check_cli_page.sh PIXLOOM-CLI PAGE
set -euo pipefail
cli=$1 page=$2

# The page as one line of text: wide enough that no word is broken,
# runs of blanks as one, and the typographer's dashes and quotes of a UTF-8
# rendering as the plain characters of the help.
flat() { tr -s ' \t\n' '   ' | sed -e 's/^ //' -e 's/ $//'; }
rendered=$(LC_ALL=C.UTF-8 MANWIDTH=1000 man -E UTF-8 -l "$page" | col -bx |
  sed -e 's/‐/-/g' -e 's/−/-/g' -e "s/’/'/g" -e "s/‘/'/g" -e 's/[“”]/"/g' | flat)

general=$("$cli" --help)
mapfile -t commands < <(printf '%s\n' "$general" | sed -n 's/^pixloom-cli \([a-z][a-z0-9-]*\) .*/\1/p')
if [ ${#commands[@]} -eq 0 ]; then
  echo "pixloom-cli --help names no command" >&2
  exit 1
fi

missing=0
check() {  # check WHERE HELP-TEXT
  local line
  local -a words
  while read -r -a words; do
    [ ${#words[@]} -gt 0 ] || continue
    line="${words[*]}"
    if [[ "$rendered" != *"$line"* ]]; then
      echo "$page: lacks, from $1: $line" >&2
      missing=1
    fi
  done <<<"$2"
}
check "pixloom-cli --help" "$general"
for command in "${commands[@]}"; do
  check "pixloom-cli $command --help" "$("$cli" "$command" --help)"
done
if [ $missing -eq 0 ]; then
  echo "$page: the general help and the help of ${commands[*]}, whole"
fi
exit $missing
