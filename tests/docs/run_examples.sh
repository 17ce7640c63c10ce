#!/usr/bin/env bash
# Runs, as written, every example of the README marked "<!-- example -->" and the EXAMPLES of
# the manual pages that need no server, each in an empty folder with a configuration of its own.
# Every fenced block of the README must carry a marker comment, so none is left unchecked
# by oversight.
set -euo pipefail
source_dir=$1
bin_dir=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export PATH="$bin_dir:$PATH"
status=0

# Runs a script in a fresh folder; $1 names it in messages.
run() {
  local name=$1 script=$2 dir
  dir=$(mktemp -d "$scratch/run.XXXXXX")
  mkdir "$dir/config"
  if ! (cd "$dir" && XDG_CONFIG_HOME="$dir/config" bash -euo pipefail -c "$script") >"$dir.log" 2>&1; then
    echo "$name failed:"
    sed 's/^/    /' "$dir.log"
    status=1
  fi
}

# The README: each fenced block and the comment line before it.
blocks=0
while IFS= read -r -d '' block; do
  marker=${block%%$'\n'*}
  body=${block#*$'\n'}
  case "$marker" in
    "<!-- example -->") run "README example $((++blocks))" "$body" ;;
    "<!--"*) ;;
    *) echo "README: a fenced block without a marker comment before it:"; echo "$body" | head -3; status=1 ;;
  esac
done < <(awk '
  /^```/ { if (inside) { printf "%s", text; printf "%c", 0; inside = 0 } else { inside = 1; text = previous "\n" } next }
  inside { text = text $0 "\n" }
  { previous = $0 }' "$source_dir/README.md")
[ "$blocks" -gt 0 ] || { echo "README: no example found"; status=1; }

# The manual pages: the lines between .nf and .fi of EXAMPLES, with roff's escapes undone. A
# line that sends (--email, --ftp, deliver, postlark) needs a server and is left to the
# walkthroughs. The qtxfs(1) examples work on a file big.log, made first.
for page in "$source_dir"/doc/man/*.[15]; do
  script=$(awk '/^\.SH EXAMPLES/ { inside = 1; next } /^\.SH/ { inside = 0 } inside && /^\.nf/ { take = 1; next }
                inside && /^\.fi/ { take = 0 } take' "$page" | sed 's/\\-/-/g; s/\\e/\\/g' |
    awk '/\\$/ { line = line substr($0, 1, length($0) - 1); next } { print line $0; line = "" }' |
    grep -vE -- '(--email|--ftp|^qtxfs deliver|postlark)' || true)
  [ -n "$script" ] || continue
  run "$(basename "$page") EXAMPLES" "seq 1 200000 > big.log
$script"
done
exit $status
