# Helpers for bench cases. Each case file calls make_* for its data and compare for each pair.

# Wall time in seconds of one run of a shell command.
time_once() {
  local start end
  start=$(date +%s.%N)
  eval "$1" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

median() { sort -g | awk '{a[NR]=$1} END {m=int((NR+1)/2); printf "%.3f", a[m]}'; }

# compare LABEL SETUP OURS THEIRS [TARGET]: BENCH_ROUNDS rounds, each running theirs then ours
# (a setup command, untimed, before each), so both see the same machine state; medians compared.
compare() {
  local label=$1 setup=$2 ours=$3 theirs=$4 target=${5:-}
  local t_ours=() t_theirs=() i m_ours m_theirs ratio verdict=""
  eval "$setup" >/dev/null 2>&1 || true; eval "$ours" >/dev/null 2>&1      # warm the page cache
  eval "$setup" >/dev/null 2>&1 || true; eval "$theirs" >/dev/null 2>&1
  for ((i = 0; i < BENCH_ROUNDS; i++)); do
    eval "$setup" >/dev/null 2>&1 || true
    t_theirs+=("$(time_once "$theirs")")
    eval "$setup" >/dev/null 2>&1 || true
    t_ours+=("$(time_once "$ours")")
  done
  m_ours=$(printf '%s\n' "${t_ours[@]}" | median)
  m_theirs=$(printf '%s\n' "${t_theirs[@]}" | median)
  ratio=$(echo "$m_ours / $m_theirs" | bc -l)
  if [ -n "$target" ]; then
    if (( $(echo "$ratio <= $target" | bc -l) )); then verdict="ok (<= $target)"; else verdict="OVER target $target"; fi
  fi
  printf '%-44s %10s %10s %8.3f  %s\n' "$label" "$m_ours" "$m_theirs" "$ratio" "$verdict"
}

# Max resident set of a command in MiB.
peak_rss_mib() {
  /usr/bin/time -f '%M' bash -c "$1" 2>&1 >/dev/null | tail -n 1 | awk '{printf "%.1f", $1 / 1024}'
}

# Random binary data of BENCH_SIZE_MB, made once per run.
make_binary_input() {
  bench_binary="$BENCH_WORK/input.bin"
  [ -f "$bench_binary" ] || head -c "$((BENCH_SIZE_MB * 1024 * 1024))" /dev/urandom >"$bench_binary"
}

# Text of BENCH_SIZE_MB with lines of varied length (LF), made once per run.
make_text_input() {
  bench_text="$BENCH_WORK/input.txt"
  if [ ! -f "$bench_text" ]; then
    head -c "$((BENCH_SIZE_MB * 1024 * 1024))" /dev/urandom | base64 -w 76 >"$bench_text.tmp"
    head -c "$((BENCH_SIZE_MB * 1024 * 1024))" "$bench_text.tmp" >"$bench_text"
    rm -f "$bench_text.tmp"
  fi
}
