#!/usr/bin/env bash
# Makes the Debian packages and checks them: lintian (pedantic and informational tags too, only
# the overrides the packages carry allowed), each package's files, fields and dpkg metadata, that
# apt can install the three together on this machine, the hardening of every binary, and one
# version everywhere. Then installs them into a scratch root with dpkg (the system is not
# touched) and runs the programs from there; validates the desktop entry, the AppStream
# metainfo and the completion.
#   check_package.sh BUILD_DIR PROJECT_VERSION
set -euo pipefail
build=$(realpath "$1")
version=$2
cmake --build "$build" --target package >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
problem() {
  echo "check-package: $*"
  status=1
}
fail() {
  echo "check-package: $*"
  exit 1
}

shopt -s nullglob
declare -A deb
for package in qtxfilesplitter libpostlark1 libpostlark-dev; do
  found=("$build/${package}_"*.deb)
  [ ${#found[@]} -eq 1 ] || fail "expected one $package package in $build, found ${#found[@]}"
  deb[$package]=${found[0]}
done
debs=("${deb[qtxfilesplitter]}" "${deb[libpostlark1]}" "${deb[libpostlark-dev]}")

# spelling-error-in-binary is left out: it reads the machine code as text too, and the words it
# finds there change with every build.
lintian_report=$(lintian --pedantic --display-info --suppress-tags spelling-error-in-binary \
  --fail-on error,warning,info,pedantic "${debs[@]}" 2>&1) || {
  echo "$lintian_report"
  problem "lintian reports tags without an override"
}

# One version: each package is the project's version with a Debian revision, and every program
# says the project's version.
for package in "${!deb[@]}"; do
  package_version=$(dpkg-deb -f "${deb[$package]}" Version)
  [ "${package_version%-*}" = "$version" ] || problem "$package is version $package_version, the project $version"
done
package_version=$(dpkg-deb -f "${deb[qtxfilesplitter]}" Version)

# Fields: package, field, the value it must have (an extended regular expression, whole value).
while read -r package field value; do
  actual=$(dpkg-deb -f "${deb[$package]}" "$field")
  [[ $actual =~ ^$value$ ]] || problem "$package $field is '$actual', expected /$value/"
done <<EOF
qtxfilesplitter Section utils
libpostlark1 Section libs
libpostlark-dev Section libdevel
qtxfilesplitter Maintainer [^<>]+<[^@<>]+@[a-z0-9.-]+\.[a-z]+>
qtxfilesplitter Depends (.*, )?libpostlark1 \(= ${package_version//./\\.}\)(, .*)?
libpostlark-dev Depends libpostlark1 \(= ${package_version//./\\.}\)
libpostlark1 Multi-Arch same
EOF
depends=$(dpkg-deb -f "${deb[qtxfilesplitter]}" Depends)
depended=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
for lib in libc6 libstdc++6 libssl3 libcurl4 libxerces-c3.2 libpcre2-8-0 libarchive13 libidn2-0 libssh-4; do
  grep -qxF "$lib" <<<"$depended" || problem "qtxfilesplitter Depends lacks $lib"
done

# Which package holds what: package, yes or no, a path pattern (grep -E on `dpkg-deb -c` paths).
while read -r package holds pattern; do
  paths=$(dpkg-deb -c "${deb[$package]}" | awk '{print $6}')
  if grep -qE "^\./$pattern$" <<<"$paths"; then
    [ "$holds" = yes ] || problem "$package holds $pattern"
  else
    [ "$holds" = no ] || problem "$package lacks $pattern"
  fi
done <<'EOF'
qtxfilesplitter yes usr/bin/qtxfs
qtxfilesplitter yes usr/bin/postlark
qtxfilesplitter yes usr/share/man/man1/qtxfs\.1\.gz
qtxfilesplitter yes usr/share/man/man1/postlark\.1\.gz
qtxfilesplitter yes usr/share/man/man5/qtxfs-config\.5\.gz
qtxfilesplitter yes usr/share/bash-completion/completions/qtxfs
qtxfilesplitter no  usr/lib/.*libpostlark.*
qtxfilesplitter no  usr/include/.*
libpostlark1    yes usr/lib/[a-z0-9_]+-linux-gnu/libpostlark\.so\.1
libpostlark1    yes usr/lib/[a-z0-9_]+-linux-gnu/libpostlark\.so\.1\.[0-9.]+
libpostlark1    no  usr/lib/.*libpostlark\.so
libpostlark1    no  usr/(bin|include|share/man)/.*
libpostlark-dev yes usr/lib/[a-z0-9_]+-linux-gnu/libpostlark\.so
libpostlark-dev yes usr/include/postlark\.h
libpostlark-dev no  usr/lib/.*libpostlark\.so\..*
EOF
for package in "${!deb[@]}"; do
  paths=$(dpkg-deb -c "${deb[$package]}" | awk '{print $6}')
  for doc in copyright changelog.Debian.gz; do
    grep -qx "\./usr/share/doc/$package/$doc" <<<"$paths" || problem "$package lacks /usr/share/doc/$package/$doc"
  done
done

# The library is announced by a trigger, not by maintainer scripts.
for package in "${!deb[@]}"; do
  mkdir -p "$scratch/control/$package"
  dpkg-deb -e "${deb[$package]}" "$scratch/control/$package"
  for script in preinst postinst prerm postrm; do
    [ ! -e "$scratch/control/$package/$script" ] || problem "$package has a $script script"
  done
done
library_control=$scratch/control/libpostlark1
grep -qsx "activate-noawait ldconfig" "$library_control/triggers" || problem "libpostlark1 lacks the ldconfig trigger"
grep -qsE "^libpostlark 1 libpostlark1( |$)" "$library_control/shlibs" || problem "libpostlark1 lacks its shlibs entry"
grep -qs "^ PLK_SendMailEx@Base " "$library_control/symbols" || problem "libpostlark1's symbols lack PLK_SendMailEx"

# The three install together: apt resolves every dependency against this machine's packages
# (a simulation: nothing is installed and no cache is written).
apt_report=$(apt-get install --simulate --no-install-recommends -o Dir::Cache::pkgcache= \
  -o Dir::Cache::srcpkgcache= "${debs[@]}" 2>&1) || {
  echo "$apt_report"
  problem "apt cannot install the packages together"
}

# A real install into a scratch root with its own dpkg database; the system's libraries are
# not in that database, so only their dependencies are forced.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
: >"$root/var/lib/dpkg/status"
dpkg_report=$(dpkg --root="$root" --log=/dev/null --force-not-root --force-depends --install "${debs[@]}" 2>&1) || {
  echo "$dpkg_report"
  fail "dpkg cannot install the packages into a scratch root"
}
installed=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f '${Package} ${Status}\n')
for package in "${!deb[@]}"; do
  grep -qx "$package install ok installed" <<<"$installed" || problem "$package is not installed in the scratch root"
done

# Hardening of every binary: position independent, read-only relocations bound at load time,
# stack protector; fortified libc calls where the program makes any.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
binaries=("$root/usr/bin/qtxfs" "$root/usr/bin/postlark" "$root/usr/lib/$multiarch/libpostlark.so.1")
if [ -e "$root/usr/bin/qtxfilesplitter" ]; then binaries+=("$root/usr/bin/qtxfilesplitter"); fi
for binary in "${binaries[@]}"; do
  name=${binary#"$root"}
  header=$(readelf -hW "$binary")
  dynamic=$(readelf -dW "$binary")
  segments=$(readelf -lW "$binary")
  symbols=$(readelf --dyn-syms -W "$binary")
  sections=$(readelf -SW "$binary")
  grep -qE "Type: +DYN" <<<"$header" || problem "$name is not position independent"
  grep -q "GNU_RELRO" <<<"$segments" || problem "$name has no read-only relocations"
  grep -qE "BIND_NOW|FLAGS_1.*NOW" <<<"$dynamic" || problem "$name is not bound at load time"
  grep -qE "R(UN)?PATH" <<<"$dynamic" && problem "$name carries a library search path"
  grep -q "__stack_chk_fail" <<<"$symbols" || problem "$name has no stack protector"
  grep -qE "\.symtab|\.debug_|\.comment" <<<"$sections" && problem "$name is not stripped"
done
grep -q "__[a-z_]*_chk@" <<<"$(readelf --dyn-syms -W "$root/usr/bin/qtxfs")" || problem "qtxfs calls no fortified function"

# The installed programs run and find the installed library.
export LD_LIBRARY_PATH=$root/usr/lib/$multiarch
[ "$("$root/usr/bin/qtxfs" --version)" = "qtxfs $version" ] || problem "qtxfs --version: $("$root/usr/bin/qtxfs" --version)"
[ "$("$root/usr/bin/postlark" --version)" = "postlark $version" ] || problem "postlark --version"
# Each output is read whole before it is searched: `grep -q` stops reading at its first match,
# and under pipefail the writer's SIGPIPE would fail the check by chance.
grep -q 'usage: postlark' <<<"$("$root/usr/bin/postlark" --help)" || problem "postlark --help"
grep -q "=> $root/usr/lib/$multiarch/libpostlark.so.1 " <<<"$(ldd "$root/usr/bin/qtxfs")" ||
  problem "qtxfs does not use the packaged libpostlark"
bash -n "$root/usr/share/bash-completion/completions/qtxfs" || problem "completion does not parse"

if [ -e "$root/usr/bin/qtxfilesplitter" ]; then
  [ "$("$root/usr/bin/qtxfilesplitter" --version)" = "qtxfilesplitter $version" ] || problem "qtxfilesplitter --version"
  [ -f "$root/usr/share/man/man1/qtxfilesplitter.1.gz" ] || problem "no manual page qtxfilesplitter(1)"
  [[ $depends == *libqt6widgets6* && $depends == *libqt6svg6* ]] || problem "Depends lacks Qt"
  [ -f "$root/usr/share/icons/hicolor/scalable/apps/qtxfilesplitter.svg" ] || problem "no icon"
  entry=$root/usr/share/applications/qtxfilesplitter.desktop
  desktop-file-validate "$entry" || problem "the desktop entry is not valid"
  grep -qx "Exec=qtxfilesplitter %f" "$entry" || problem "the desktop entry does not hand over a file"
  grep -q "^Keywords=." "$entry" || problem "the desktop entry has no keywords"
  appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml || problem "the metainfo is not valid"
fi
[ $status -eq 0 ] && echo "check-package: ${debs[*]} are complete"
exit $status
