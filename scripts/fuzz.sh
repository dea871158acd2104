#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 19 (ASan + UBSan) and runs each one.
#
#   scripts/fuzz.sh [target ...]          random runs of FUZZ_SECONDS each (names as in tests/fuzz, e.g. lrs_fuzz)
#   scripts/fuzz.sh --fixed [target ...]  the test command's step: a fixed seed and a fixed number of runs
#
#   FUZZ_SECONDS  seconds per target in a random run (default 5; 600 for the long runs)
#   FUZZ_JOBS     targets run at the same time (default 1)
#   FUZZ_BUILD    build folder (default build-fuzz); the growing corpora of the random runs live in
#                 FUZZ_BUILD/corpus
#
# Seeds come from a freshly made world and the test-support writers (tests/fuzz/make_seeds.cpp);
# every input that ever broke a target is kept in tests/fuzz/regressions/<target>/ and is an input of
# every run. A finding leaves its input in FUZZ_BUILD/findings/<target>/ (FUZZ_BUILD/fixed/findings/
# for the fixed step) and makes the script fail.
#
# The fixed step reads only the fresh seeds and the regression inputs, never a corpus of an earlier
# run, and writes what it finds new into a scratch folder that it empties first; so one commit runs
# the same inputs every time and prints the same counts.
set -euo pipefail
cd "$(dirname "$0")/.."
fixed=0
if [ "${1:-}" = --fixed ]; then
  fixed=1
  shift
fi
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

# Longer than every seed and regression input, so that none is cut.
max_len=8192
# The random runs and the fixed step keep apart, so that one can run while the other does.
work=$build
[ "$fixed" = 1 ] && work=$build/fixed
seeds="$work/seeds"
if [ "$fixed" = 1 ]; then
  rm -rf "$work"
  mkdir -p "$work"
else
  rm -rf "$seeds" "$work/seed-world"
fi
"$build/make_world" "$work/seed-world" >/dev/null
"$build/make_seeds" "$work/seed-world" "$seeds" >/dev/null
long=$(find "$seeds" tests/fuzz/regressions -type f -size +"$max_len"c)
if [ "$fixed" = 1 ] && [ -n "$long" ]; then
  echo "longer than -max_len=$max_len, which would cut them: $long" >&2
  exit 1
fi

dict_of() {
  case "$1" in
    spawn_line_fuzz | setup_table_fuzz | json_reader_fuzz) echo "-dict=tests/fuzz/json.dict" ;;
    landblock_spec_fuzz) echo "-dict=tests/fuzz/landblock_spec.dict" ;;
  esac
}

# Executions of each target in the fixed step: a few seconds each on a busy 8-core machine.
runs_of() {
  case "$1" in
    archive_fuzz) echo 1500 ;;
    json_reader_fuzz | region_fuzz | setup_table_fuzz) echo 20000 ;;
    motion_table_fuzz | setup_model_fuzz) echo 30000 ;;
    animation_fuzz | landblock_spec_fuzz | particle_emitter_fuzz | physics_script_fuzz) echo 50000 ;;
    lrs_fuzz | pstring_fuzz | spawn_line_fuzz) echo 100000 ;;
    terrain_fuzz) echo 200000 ;;
    *) echo "no run count for $1" >&2; return 1 ;;
  esac
}

# Inputs the fixed step starts from, seeds then regression inputs, each in byte order of the names,
# as libFuzzer's comma-separated list. A directory would be listed in the file system's order.
inputs_of() {
  local t=$1 dir
  for dir in "$seeds/$t" "tests/fuzz/regressions/$t"; do
    [ -d "$dir" ] && find "$dir" -maxdepth 1 -type f -printf "$dir/%f\n" | LC_ALL=C sort
  done | paste -sd,
}

run_random() {
  local t=$1
  local corpus="$build/corpus/$t" findings="$build/findings/$t" log="$build/logs/$t.log"
  local regressions=()
  [ -d "tests/fuzz/regressions/$t" ] && regressions=("tests/fuzz/regressions/$t")
  mkdir -p "$corpus" "$findings" "$build/logs" "$seeds/$t"
  # shellcheck disable=SC2046
  if "$build/$t" $(dict_of "$t") -max_total_time="$seconds" -rss_limit_mb=256 -timeout=5 -print_final_stats=1 \
       -artifact_prefix="$findings/" "$corpus" "$seeds/$t" "${regressions[@]}" >"$log" 2>&1; then
    echo "$t: $(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{print $2}') executions, clean"
  else
    echo "$t: FINDING, see $log and $findings/"
    return 1
  fi
}

# What would make a run depend on where things lie in memory, which differs from run to run, is
# switched off: -use_cmp=0, as the values of compare instructions (some of them addresses) would
# steer the mutations; detect_stack_use_after_return=0, as ASan would then put stack frames on the
# heap, and libFuzzer counts the stack's depth as coverage; and address-space randomisation
# ($no_aslr), as the hit counts of some branches still follow the addresses (landblock_spec_fuzz's
# list files gave one feature more or less from run to run with it). -reload=0: no rereading on a
# timer.
run_fixed() {
  local t=$1
  local scratch="$work/scratch/$t" findings="$work/findings/$t" log="$work/logs/$t.log" list="$work/lists/$t"
  mkdir -p "$scratch" "$findings" "$work/logs" "$work/lists"
  inputs_of "$t" >"$list"
  # shellcheck disable=SC2046,SC2086
  if ASAN_OPTIONS="$ASAN_OPTIONS:detect_stack_use_after_return=0" $no_aslr "$build/$t" $(dict_of "$t") -seed=1 \
       -runs="$(runs_of "$t")" -max_len="$max_len" -use_cmp=0 -reload=0 -seed_inputs=@"$list" -rss_limit_mb=256 \
       -timeout=60 -print_final_stats=1 -artifact_prefix="$findings/" "$scratch" >"$log" 2>&1; then
    local done_line
    done_line=$(grep -o 'DONE *cov: [0-9]* ft: [0-9]* corp: [0-9]*' "$log" | tr -s ' ')
    echo "$t: $(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{print $2}') executions," \
      "$(echo "$done_line" | awk '{print "cov " $3 ", features " $5 ", corpus " $7}'), clean"
  else
    echo "$t: FINDING, see $log and $findings/"
    return 1
  fi
}
# ASan keeps freed blocks in a 256 MiB quarantine by default, which alone would reach the RSS limit
# that stands for "a declared size never allocates more than the input holds".
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16}
no_aslr="setarch -R"
if [ "$fixed" = 1 ] && ! setarch -R true 2>/dev/null; then
  echo "fuzz.sh: address-space randomisation cannot be switched off here; the counts may vary" >&2
  no_aslr=""
fi
export -f run_random run_fixed dict_of runs_of inputs_of
export build work seeds seconds max_len no_aslr

run=run_random
[ "$fixed" = 1 ] && run=run_fixed
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c "$run {}"
