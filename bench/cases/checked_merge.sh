# A merge checked against its digest file beside the plain merge of the same many small parts:
# matching the parts to their lines must cost next to nothing beside the merge itself.
checked_dir="$BENCH_WORK/checked-merge"
checked_parts=2000
if [ ! -d "$checked_dir" ]; then
  mkdir -p "$checked_dir/parts"
  head -c "$((checked_parts * 4096))" /dev/urandom >"$checked_dir/blob.bin"
  "$QTXFS" split --quiet "$checked_dir/blob.bin" -o "$checked_dir/parts" --bytes 4096 --sha1-subfiles >/dev/null
fi
checked_out="$checked_dir/merged.bin"
compare "merge of $checked_parts parts: checked vs plain" "rm -f \"$checked_out\"" \
  "\"\$QTXFS\" merge --quiet -o \"$checked_out\" \"$checked_dir/parts/blob.bin.sha1\"" \
  "\"\$QTXFS\" merge --quiet -o \"$checked_out\" \"$checked_dir\"/parts/blob.bin.0*" 2.0
rm -f "$checked_out"
