# Merge of the input's parts against cat, with and without digests.
make_binary_input
merge_parts="$BENCH_WORK/merge-parts"
if [ ! -d "$merge_parts" ]; then
  mkdir -p "$merge_parts"
  split -b "$(( (BENCH_SIZE_MB * 1024 * 1024) / 7 + 12345 ))" "$bench_binary" "$merge_parts/part."
fi
merge_out="$BENCH_WORK/merged.bin"
compare "merge vs cat parts > out" "rm -f \"$merge_out\"" \
  "\"\$QTXFS\" merge --quiet -o \"$merge_out\" \"$merge_parts\"/part.*" \
  "cat \"$merge_parts\"/part.* > \"$merge_out\"" 1.1
compare "merge --sha1 --sha1-subfiles vs cat + sha1sum" "rm -f \"$merge_out\"" \
  "\"\$QTXFS\" merge --quiet --sha1 --sha1-subfiles -o \"$merge_out\" \"$merge_parts\"/part.*" \
  "cat \"$merge_parts\"/part.* > \"$merge_out\" && sha1sum \"$merge_out\" \"$merge_parts\"/part.*"
cat "$merge_parts"/part.* > "$merge_out.ref"
compare "merge + both digests vs openssl dgst -sha1 out" "rm -f \"$merge_out\"" \
  "\"\$QTXFS\" merge --quiet --sha1 --sha1-subfiles -o \"$merge_out\" \"$merge_parts\"/part.*" \
  "openssl dgst -sha1 \"$merge_out.ref\"" 1.0
rm -f "$merge_out.ref"
echo "peak RSS of qtxfs merge --sha1: $(peak_rss_mib "rm -f \"$merge_out\"; \"\$QTXFS\" merge --quiet --sha1 -o \"$merge_out\" \"$merge_parts\"/part.*") MiB"
rm -f "$merge_out"
