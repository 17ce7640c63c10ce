#!/usr/bin/env bash
# The manual pages format without a warning, and qtxfs(1) names every option the help tables list.
set -euo pipefail
source_dir=$1
qtxfs=$2
status=0
for page in "$source_dir"/doc/man/*.1; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then echo "$page: $warnings"; status=1; fi
done
page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$source_dir/doc/man/qtxfs.1" 2>/dev/null | col -b)
for command in sha1 count plan split merge config; do
  grep -q "^ *$command" <<<"$page" || { echo "qtxfs(1) lacks the command $command"; status=1; }
  for option in $("$qtxfs" "$command" --help | grep -o -- ' --\?[a-z][a-z0-9-]*' | sort -u); do
    grep -q -- "$option" <<<"$page" || { echo "qtxfs(1) lacks $command $option"; status=1; }
  done
done
exit $status
