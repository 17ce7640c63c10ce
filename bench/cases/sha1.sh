# SHA-1 of the whole input.
make_binary_input
compare "sha1 vs openssl dgst -sha1" "" "\"\$QTXFS\" sha1 \"$bench_binary\"" "openssl dgst -sha1 \"$bench_binary\"" 1.0
compare "sha1 vs sha1sum" "" "\"\$QTXFS\" sha1 \"$bench_binary\"" "sha1sum \"$bench_binary\"" 1.0
echo "peak RSS of qtxfs sha1: $(peak_rss_mib "\"$QTXFS\" sha1 \"$bench_binary\"") MiB"
