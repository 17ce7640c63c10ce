# SHA-1 of the whole input.
make_binary_input
compare "sha1 vs openssl dgst -sha1" "" "\"\$QTXFS\" sha1 \"$bench_binary\"" "openssl dgst -sha1 \"$bench_binary\"" 1.0
compare "sha1 vs sha1sum" "" "\"\$QTXFS\" sha1 \"$bench_binary\"" "sha1sum \"$bench_binary\"" 1.0
echo "peak RSS of qtxfs sha1: $(peak_rss_mib "\"$QTXFS\" sha1 \"$bench_binary\"") MiB"

# Several files at once: ours hashes them on every core, the others one after the other.
sha1_parts="$BENCH_WORK/sha1-parts"
if [ ! -d "$sha1_parts" ]; then
  mkdir -p "$sha1_parts"
  split -n 8 -a 1 "$bench_binary" "$sha1_parts/part."
fi
compare "sha1 of 8 files vs sha1sum" "" "\"\$QTXFS\" sha1 \"$sha1_parts\"/part.*" "sha1sum \"$sha1_parts\"/part.*" 1.0
compare "sha1 of 8 files vs openssl dgst -sha1" "" "\"\$QTXFS\" sha1 \"$sha1_parts\"/part.*" \
  "openssl dgst -sha1 \"$sha1_parts\"/part.*" 0.45
