#!/bin/sh
# Writes the manual page pixloom-cli(1) from the program's own --help:
#   cli-page.sh PIXLOOM-CLI INCLUDE OUTPUT
# help2man runs this script again in the program's place (PIXLOOM_CLI_FOR_MAN
# set), and it hands over the help reshaped for help2man: each command's usage
# line a heading, and the command's options a paragraph of their own. So every
# command and option that --help names is in the page, whatever the commands
# are.
set -eu

if [ -n "${PIXLOOM_CLI_FOR_MAN:-}" ]; then
  if [ "${1:-}" != --help ]; then exec "$PIXLOOM_CLI_FOR_MAN" "$@"; fi
  help=$("$PIXLOOM_CLI_FOR_MAN" --help)
  printf '%s\n' "$help" | awk '
    /^pixloom-cli [a-z]/ { print ""; print $0 ":"; command = 1; options = 0; next }
    /^[^ ]/ { command = 0 }
    /^ +-/ && command && !options { print ""; options = 1 }
    { print }'
  exit 0
fi

if [ $# -ne 3 ]; then
  echo "usage: $0 PIXLOOM-CLI INCLUDE OUTPUT" >&2
  exit 2
fi
cli=$1 include=$2 output=$3
PIXLOOM_CLI_FOR_MAN=$cli help2man --no-info --section=1 --include="$include" \
  --name="convert pictures for colour graphic calculators, without a window" \
  --output="$output.tmp" "$0"
# help2man keeps the colon that made a line a heading.
sed -e '/^\.SS /s/:"$/"/' "$output.tmp" >"$output"
rm -f "$output.tmp"
