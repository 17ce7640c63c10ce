#!/usr/bin/env bash
# The manual pages format without a warning, and qtxfs(1) describes every command the program has
# and, in that command's own section, every option its help lists (the help is printed from the
# same option table the parser reads).
set -euo pipefail
source_dir=$1
qtxfs=$2
status=0
for page in "$source_dir"/doc/man/*.1; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then echo "$page: $warnings"; status=1; fi
done
page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$source_dir/doc/man/qtxfs.1" 2>/dev/null | col -b)
grep -q -- "--help" <<<"$page" || { echo "qtxfs(1) lacks --help"; status=1; }
commands=$("$qtxfs" --help | sed -n '/^Commands:/,/^$/p' | grep -E '^  [a-z0-9]+ ' | awk '{print $1}')
[ -n "$commands" ] || { echo "qtxfs --help lists no command"; exit 1; }
for command in $commands; do
  # The section is the subsection headed by the command, up to the next subsection or section.
  section=$(awk -v name="$command" '
    /^   [^ \t]/ || /^[^ \t]/ { inside = ($0 ~ "^   " name "( |$)") }
    inside' <<<"$page")
  if [ -z "$section" ]; then echo "qtxfs(1) lacks the command $command"; status=1; continue; fi
  # The names column of the help's option lines: "  -o, --output DIR   meaning".
  options=$("$qtxfs" "$command" --help | grep -E '^  -' | sed -E 's/^  ([^ ].*[^ ]|[^ ])  .*/\1/' |
    grep -oE -- '(^|[ ,])--?[a-z][a-z0-9-]*' | tr -d ' ,' | sort -u)
  for option in $options; do
    [ "$option" = "--help" ] && continue  # one sentence says every command takes it
    grep -qE -- "(^|[^a-z0-9-])$option([^a-z0-9-]|$)" <<<"$section" ||
      { echo "qtxfs(1) lacks $command $option in its section"; status=1; }
  done
done
exit $status
