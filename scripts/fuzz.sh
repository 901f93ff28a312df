#!/usr/bin/env bash
# Runs the libFuzzer targets of tests/fuzz/ (built with clang in build-fuzz/)
# and merges what they found into the committed corpora.
#
#   scripts/fuzz.sh TARGET|all [SECONDS]
#
# TARGET is one of setup_file cat_command callmode_stream scenario audio_file;
# SECONDS (default 60) is the time each target runs, under nice. Afterwards
# the corpus tests/fuzz/corpus/TARGET/ is minimised afresh (libFuzzer's
# -set_cover_merge=1 on edge coverage) from the old corpus and the new inputs; crash inputs (crash-*,
# leak-*, timeout-*, oom-*) are copied there and kept, so the ordinary test
# run (ctest -L fuzz) replays them. One line per target goes to standard
# output and to build-fuzz/fuzz-stats.tsv: target, seconds, executions,
# corpus files, crash inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/packages.sh
ensure_packages

all=(setup_file cat_command callmode_stream scenario audio_file)
what=${1:-all}
seconds=${2:-60}
if [ "$what" = all ]; then
  targets=("${all[@]}")
elif [[ " ${all[*]} " == *" $what "* ]]; then
  targets=("$what")
else
  echo "usage: scripts/fuzz.sh {${all[*]// /|}|all} [SECONDS]" >&2
  exit 2
fi

build=$root/build-fuzz
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORVEL_FUZZ=ON -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
fi
nice -n 10 cmake --build "$build" -j 2 --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# Longest input per target: the corpora stay small.
declare -A max_len=([setup_file]=2048 [cat_command]=512 [callmode_stream]=4096 [scenario]=4096 [audio_file]=8192)

status=0
for t in "${targets[@]}"; do
  corpus=$root/tests/fuzz/corpus/$t
  work=$build/fuzz-work/$t
  rm -rf "$work"
  mkdir -p "$corpus" "$work/new" "$work/artifacts" "$work/merged"
  dict=()
  [ -f "$root/tests/fuzz/$t.dict" ] && dict=(-dict="$root/tests/fuzz/$t.dict")
  set +e
  nice -n 19 "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -max_len="${max_len[$t]}" -timeout=20 \
    -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$work/artifacts/" "${dict[@]}" \
    "$work/new" "$corpus" >"$work/log" 2>&1
  rc=$?
  set -e
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
  crashes=0
  for f in "$work"/artifacts/*; do
    [ -f "$f" ] || continue
    cp "$f" "$corpus/"
    crashes=$((crashes + 1))
  done
  if [ "$rc" -ne 0 ] || [ "$crashes" -gt 0 ]; then
    echo "fuzz_$t stopped (status $rc); the log is $work/log:" >&2
    grep -E "ERROR|SUMMARY|fuzz check failed|runtime error" "$work/log" | head -5 >&2 || true
    status=1
  fi
  # Minimise afresh: a smallest set of inputs, old and new, that reaches every
  # edge reached (hit counts not told apart); crash inputs stay.
  nice -n 19 "$build/tests/fuzz/fuzz_$t" -set_cover_merge=1 -use_counters=0 -max_len="${max_len[$t]}" -timeout=20 -rss_limit_mb=2560 \
    "$work/merged" "$corpus" "$work/new" >"$work/merge.log" 2>&1 || {
    echo "merge of $t failed, corpus left as it was ($work/merge.log)" >&2
    status=1
    continue
  }
  find "$corpus" -maxdepth 1 -type f ! -name 'crash-*' ! -name 'leak-*' ! -name 'timeout-*' ! -name 'oom-*' -delete
  cp "$work"/merged/* "$corpus/" 2>/dev/null || true
  files=$(find "$corpus" -maxdepth 1 -type f | wc -l)
  kept=$(find "$corpus" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  line=$(printf '%s\t%s\t%s\t%s\t%s' "$t" "$seconds" "${executions:-0}" "$files" "$kept")
  echo "$line"
  echo "$line" >>"$build/fuzz-stats.tsv"
done
exit $status
