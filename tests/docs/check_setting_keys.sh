#!/usr/bin/env bash
# Every configuration key the program knows is described in the README's table of keys and in
# qtxfs-config(5), and neither describes a key the program does not know; the manual formats
# without a warning.
set -euo pipefail
source_dir=$1
qtxfs=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
known=$(XDG_CONFIG_HOME="$scratch" "$qtxfs" config list | cut -d= -f1 | sort)
[ -n "$known" ] || { echo "qtxfs config list names no key"; exit 1; }
# The table's rows: "| `KEY` | meaning | values | default | used by |" under "### Every key".
readme=$(awk '/^### Every key/ { inside = 1; next } /^#/ { inside = 0 } inside' "$source_dir/README.md" |
  sed -nE 's/^\| `([A-Z0-9_]+)` \|.*\|.*\|.*\|.*\|$/\1/p' | sort)
# The manual's entries: ".TP" then ".B KEY" in the KEYS section.
manual=$(awk '/^\.SH KEYS/ { inside = 1; next } /^\.SH/ { inside = 0 } inside' "$source_dir/doc/man/qtxfs-config.5" |
  sed -nE 's/^\.B ([A-Z0-9_]+)$/\1/p' | sort)
status=0
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$source_dir/doc/man/qtxfs-config.5" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "qtxfs-config.5: $warnings"; status=1; }
for where in README manual; do
  listed=$([ $where = README ] && echo "$readme" || echo "$manual")
  missing=$(comm -23 <(echo "$known") <(echo "$listed"))
  unknown=$(comm -13 <(echo "$known") <(echo "$listed"))
  repeated=$(echo "$listed" | uniq -d)
  [ -z "$missing" ] || { echo "$where lacks: $missing"; status=1; }
  [ -z "$unknown" ] || { echo "$where describes keys the program does not know: $unknown"; status=1; }
  [ -z "$repeated" ] || { echo "$where describes more than once: $repeated"; status=1; }
done
# The numbers of every key with choices are explained in both, with their words.
for pair in "SMTP_SECURITY 0 none 1 starttls 2 tls" "FTP_PROTOCOL 0 ftp 1 ftps 2 ftps-implicit 3 sftp" \
            "COMPRESSION_FILE_FORMAT 0 zip 1 7z" "LINE_TERMINATOR 0 cr 1 lf 2 crlf"; do
  set -- $pair
  key=$1; shift
  row=$(grep -E "^\| \`$key\` " "$source_dir/README.md")
  entry=$(awk -v key="$key" '$0 == ".B " key { inside = 1; next } /^\.TP/ { inside = 0 } inside' \
    "$source_dir/doc/man/qtxfs-config.5" | sed 's/\\-/-/g; s/\\f[BRI]//g')
  while [ $# -gt 0 ]; do
    grep -qF -- "$1 \`$2\`" <<<"$row" || { echo "README: $key does not say $1 is $2"; status=1; }
    grep -qF -- "$1 $2" <<<"$entry" || { echo "qtxfs-config(5): $key does not say $1 is $2"; status=1; }
    shift 2
  done
done
exit $status
