# Line count of a text file.
make_text_input
compare "count vs wc -l" "" "\"\$QTXFS\" count --quiet --terminator lf \"$bench_text\"" "wc -l \"$bench_text\"" 1.0
echo "peak RSS of qtxfs count: $(peak_rss_mib "\"$QTXFS\" count --quiet --terminator lf \"$bench_text\"") MiB"
