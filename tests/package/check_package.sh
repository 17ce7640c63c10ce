#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root and runs the programs from there;
# validates the desktop entry, the AppStream metainfo, the manual pages and the completion.
set -euo pipefail
build=$1
cmake --build "$build" --target package >/dev/null
shopt -s nullglob
debs=("$build"/qtxfilesplitter_*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "expected one package in $build, found ${#debs[@]}"; exit 1; }
deb=${debs[0]}

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
fail() { echo "check-package: $*"; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libstdc++6 libssl3 libcurl4 libxerces-c3.2 libpcre2-8-0 libarchive13 libidn2-0 libssh-4; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib"
done

# Each output is read whole before it is searched: `grep -q` stops reading at its first match,
# and under pipefail the writer's SIGPIPE would fail the check by chance.
grep -q '^qtxfs ' <<< "$("$root/usr/bin/qtxfs" --version)" || fail "qtxfs --version"
grep -q 'usage: postlark' <<< "$("$root/usr/bin/postlark" --help)" || fail "postlark --help"
grep -q '^postlark ' <<< "$("$root/usr/bin/postlark" --version)" || fail "postlark --version"
# The programs must find the packaged library, not one from the build tree.
grep -q "$root/usr/.*lib/libpostlark.so" <<< "$(ldd "$root/usr/bin/qtxfs")" || fail "qtxfs does not use the packaged libpostlark"

[ -f "$root/usr/include/postlark.h" ] || fail "no postlark.h"
for page in qtxfs postlark; do
  [ -f "$root/usr/share/man/man1/$page.1.gz" ] || fail "no manual page $page(1)"
done
bash -n "$root/usr/share/bash-completion/completions/qtxfs" || fail "completion does not parse"

if [ -e "$root/usr/bin/qtxfilesplitter" ]; then
  grep -q "^qtxfilesplitter " <<< "$("$root/usr/bin/qtxfilesplitter" --version)" || fail "qtxfilesplitter --version"
  [ -f "$root/usr/share/man/man1/qtxfilesplitter.1.gz" ] || fail "no manual page qtxfilesplitter(1)"
  [[ $depends == *libqt6widgets6* && $depends == *libqt6svg6* ]] || fail "Depends lacks Qt"
  [ -f "$root/usr/share/icons/hicolor/scalable/apps/qtxfilesplitter.svg" ] || fail "no icon"
  desktop-file-validate "$root/usr/share/applications/qtxfilesplitter.desktop"
  appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
fi
echo "check-package: $deb is complete"
