#!/usr/bin/env bash
# Each manual page given renders without a warning from man or groff, and
# its NAME line is one that mandb can index (for whatis and apropos).
#   check_man_pages.sh PAGE...
set -euo pipefail
status=0
for page in "$@"; do
  warnings=$(MANWIDTH=80 man --warnings=all -E UTF-8 -l "$page" 2>&1 >/dev/null)
  warnings+=$(groff -t -man -ww -z "$page" 2>&1)
  if [ -n "$warnings" ]; then
    echo "$page: $warnings" >&2
    status=1
  fi
  name=$(basename "$page" .1)
  if ! lexgrog "$page" | grep -q ": \"$name - "; then
    echo "$page: no NAME line that whatis can read: $(lexgrog "$page" 2>&1)" >&2
    status=1
  fi
done
exit $status
