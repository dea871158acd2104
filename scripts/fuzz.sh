#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 19 (ASan + UBSan) and runs each for FUZZ_SECONDS.
#
#   scripts/fuzz.sh [target ...]       every target when none is named (names as in tests/fuzz, e.g. lrs_fuzz)
#
#   FUZZ_SECONDS  seconds per target (default 5; 600 for the long runs)
#   FUZZ_JOBS     targets run at the same time (default 1)
#   FUZZ_BUILD    build folder (default build-fuzz); the growing corpora live in FUZZ_BUILD/corpus
#
# Seeds come from a freshly made world and the test-support writers (tests/fuzz/make_seeds.cpp).
# A finding leaves its input in FUZZ_BUILD/findings/<target>/ and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-5}
jobs=${FUZZ_JOBS:-1}
build=${FUZZ_BUILD:-build-fuzz}

bash scripts/deps.sh fuzz
CC=clang-19 CXX=clang++-19 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMARROWLINE_FUZZ=ON -DMARROWLINE_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in tests/fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

seeds="$build/seeds"
rm -rf "$seeds" "$build/seed-world"
"$build/make_world" "$build/seed-world" >/dev/null
"$build/make_seeds" "$build/seed-world" "$seeds" >/dev/null

dict_of() {
  case "$1" in
    spawn_line_fuzz | setup_table_fuzz | json_reader_fuzz) echo "-dict=tests/fuzz/json.dict" ;;
    landblock_spec_fuzz) echo "-dict=tests/fuzz/landblock_spec.dict" ;;
  esac
}

run_one() {
  local t=$1
  local corpus="$build/corpus/$t" findings="$build/findings/$t" log="$build/logs/$t.log"
  mkdir -p "$corpus" "$findings" "$build/logs" "$seeds/$t"
  # shellcheck disable=SC2046
  if "$build/$t" $(dict_of "$t") -max_total_time="$seconds" -rss_limit_mb=256 -timeout=5 -print_final_stats=1 \
       -artifact_prefix="$findings/" "$corpus" "$seeds/$t" >"$log" 2>&1; then
    echo "$t: $(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{print $2}') executions, clean"
  else
    echo "$t: FINDING, see $log and $findings/"
    return 1
  fi
}
# ASan keeps freed blocks in a 256 MiB quarantine by default, which alone would reach the RSS limit
# that stands for "a declared size never allocates more than the input holds".
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16}
export -f run_one dict_of
export build seeds seconds

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'
