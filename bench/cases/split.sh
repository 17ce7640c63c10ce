# Split by size and by lines against split(1), and with both digests against split + sha1sum.
make_binary_input
make_text_input
bench_ours="$BENCH_WORK/split-ours"
bench_theirs="$BENCH_WORK/split-theirs"
bench_clean="rm -rf \"$bench_ours\" \"$bench_theirs\"; mkdir -p \"$bench_ours\" \"$bench_theirs\"; sync"
eval "$bench_clean"
bench_mb=$(( BENCH_SIZE_MB / 8 > 0 ? BENCH_SIZE_MB / 8 : 1 ))

compare "split -b ${bench_mb}M vs split -b" "$bench_clean" \
  "\"\$QTXFS\" split --quiet \"$bench_binary\" -o \"$bench_ours\" --mb $bench_mb" \
  "split -b ${bench_mb}M -a 6 --numeric-suffixes=1 \"$bench_binary\" \"$bench_theirs/input.bin.\"" 1.0
compare "split -b ${bench_mb}M vs cp" "$bench_clean" \
  "\"\$QTXFS\" split --quiet \"$bench_binary\" -o \"$bench_ours\" --mb $bench_mb" \
  "cp \"$bench_binary\" \"$bench_theirs/copy\"" 1.1
compare "split -l 100000 vs split -l" "$bench_clean" \
  "\"\$QTXFS\" split --quiet \"$bench_text\" -o \"$bench_ours\" --lines 100000 --terminator lf" \
  "split -l 100000 -a 6 --numeric-suffixes=1 \"$bench_text\" \"$bench_theirs/input.txt.\"" 1.0
compare "split -l 1000 vs split -l" "$bench_clean" \
  "\"\$QTXFS\" split --quiet \"$bench_text\" -o \"$bench_ours\" --lines 1000 --terminator lf" \
  "split -l 1000 -a 6 --numeric-suffixes=1 \"$bench_text\" \"$bench_theirs/input.txt.\"" 1.0
compare "split -b + both digests vs split + sha1sum" "$bench_clean" \
  "\"\$QTXFS\" split --quiet \"$bench_binary\" -o \"$bench_ours\" --mb $bench_mb --sha1 --sha1-subfiles" \
  "split -b ${bench_mb}M -a 6 --numeric-suffixes=1 \"$bench_binary\" \"$bench_theirs/input.bin.\" && sha1sum \"$bench_binary\" \"$bench_theirs\"/input.bin.*" 0.6
compare "split -b + both digests vs openssl dgst -sha1" "$bench_clean" \
  "\"\$QTXFS\" split --quiet \"$bench_binary\" -o \"$bench_ours\" --mb $bench_mb --sha1 --sha1-subfiles" \
  "openssl dgst -sha1 \"$bench_binary\"" 1.0
echo "peak RSS of qtxfs split --sha1 --sha1-subfiles: $(peak_rss_mib "$bench_clean; \"\$QTXFS\" split --quiet \"$bench_binary\" -o \"$bench_ours\" --mb $bench_mb --sha1 --sha1-subfiles") MiB"
eval "$bench_clean"
