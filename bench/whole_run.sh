#!/usr/bin/env bash
# Whole-run benchmark: bakes a full-size world (all 255 × 255 landblocks and the sky) and sets the
# time beside the hardware floor for the same work, which is hashing the three archives once and
# writing the same files and bytes the bake writes (a copy of its output folder).
#
# usage: bench/whole_run.sh            all three variants: default, no-spawns, portal-heavy
#        VARIANTS=default RUNS=3 bench/whole_run.sh
#        MODE=rerun bench/whole_run.sh  a bake into a filled output folder against one into an
#                                       absent folder (VARIANTS defaults to default here)
#        MODE=rerun OUT_DIR=/dev/shm/marrowline-bench bench/whole_run.sh   outputs on tmpfs
# Worlds go to ${BENCH_DIR:-/tmp/marrowline-bench} (about 5 GiB of worlds); a world is generated
# once and reused. Outputs go to ${OUT_DIR:-$BENCH_DIR}: the floor mode leaves them there, the
# rerun mode removes its output folder when it ends, as a filled folder on tmpfs holds memory.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BENCH_DIR=${BENCH_DIR:-/tmp/marrowline-bench}
OUT_DIR=${OUT_DIR:-$BENCH_DIR}
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench-release}
MODE=${MODE:-floor}
case "$MODE" in
  floor) VARIANTS=${VARIANTS:-default no-spawns portal-heavy} ;;
  rerun) VARIANTS=${VARIANTS:-default} ;;
  *) echo "usage: MODE=floor|rerun bench/whole_run.sh (got MODE=$MODE)" >&2; exit 2 ;;
esac
RUNS=${RUNS:-5}

bash "$ROOT/scripts/deps.sh" bench >&2

cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMARROWLINE_TESTS=OFF \
  -DMARROWLINE_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" --target marrowline make_bench_world >/dev/null
# MARROWLINE_BIN times another build of the tool, e.g. one from before a change.
BIN=${MARROWLINE_BIN:-$BUILD_DIR/marrowline}
mkdir -p "$BENCH_DIR" "$OUT_DIR"

ensure_world() {  # variant
  local world=$BENCH_DIR/$1
  if [ ! -f "$world/.complete" ]; then
    rm -rf "$world"
    echo "generating the $1 world in $world" >&2
    "$BUILD_DIR/make_bench_world" "$world" "$1" >&2
    touch "$world/.complete"
  fi
}

bake_command() {  # variant, output folder
  local world=$BENCH_DIR/$1
  echo "$BIN --dat-dir $world/dat --landblocks 0x0000..0xFEFE --sky --spawns-dir $world/spawns \
--setup-table-path $world/wcid_to_setup.json --out $2"
}

peak_rss_kib() {  # /usr/bin/time -v report
  awk -F': ' '/Maximum resident set size/ {print $2}' "$1"
}

# One line a file, sorted by path, so two folders compare with diff.
folder_sums() {  # folder
  (cd "$1" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
}

time_against_floor() {  # variant
  local variant=$1 world=$BENCH_DIR/$1
  local out=$OUT_DIR/out-$variant copy=$OUT_DIR/copy-$variant
  local bake floor rss_kib
  bake=$(bake_command "$variant" "$out")
  floor="openssl dgst -sha256 $world/dat/client_portal.dat $world/dat/client_cell_1.dat \
$world/dat/client_local_English.dat >/dev/null && cp -r $out $copy"

  # The floor copies what the bake wrote, so the bake runs once before the timing starts; its
  # peak memory is taken from that run.
  rm -rf "$out"
  /usr/bin/time -v -o "$BENCH_DIR/time-$variant.txt" $bake 2>/dev/null
  rss_kib=$(peak_rss_kib "$BENCH_DIR/time-$variant.txt")

  # Every timed run starts from an absent output folder with earlier writes flushed.
  hyperfine --warmup 1 --runs "$RUNS" --export-json "$BENCH_DIR/hyperfine-$variant.json" \
    -n "marrowline ($variant)" --prepare "rm -rf $out; sync" "$bake 2>/dev/null" \
    -n "floor ($variant)" --prepare "rm -rf $copy; sync" "$floor"
  rm -rf "$copy"

  summary+=("$(python3 - "$BENCH_DIR/hyperfine-$variant.json" "$rss_kib" "$variant" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
bake, floor = results[0]["median"], results[1]["median"]
rss_mib = int(sys.argv[2]) / 1024
print(f"{sys.argv[3]:<13} marrowline {bake:7.2f} s   floor {floor:7.2f} s   ratio {bake / floor:5.2f}"
      f" (target <= 1.25)   peak RSS {rss_mib:6.1f} MiB (target <= 64)")
PY
)")
}

time_rerun() {  # variant
  local variant=$1 out=$OUT_DIR/out-$1
  local bake rss_kib bytes
  bake=$(bake_command "$variant" "$out")
  local first_sums=$BENCH_DIR/sums-first-$variant.txt rerun_sums=$BENCH_DIR/sums-rerun-$variant.txt
  # The path is fixed into the trap now: the locals are gone by the time a failure ends the script.
  # shellcheck disable=SC2064
  trap "rm -rf $(printf %q "$out")" EXIT

  # A first run fills the folder and gives the bytes every rerun must write again; the rerun's
  # peak memory is taken from one rerun over it.
  rm -rf "$out"
  $bake 2>/dev/null
  folder_sums "$out" >"$first_sums"
  /usr/bin/time -v -o "$BENCH_DIR/time-rerun-$variant.txt" $bake 2>/dev/null
  rss_kib=$(peak_rss_kib "$BENCH_DIR/time-rerun-$variant.txt")

  # hyperfine runs the commands one after the other, so the reruns start from the folder the
  # last first run filled.
  hyperfine --warmup 1 --runs "$RUNS" --export-json "$BENCH_DIR/hyperfine-rerun-$variant.json" \
    -n "first run ($variant)" --prepare "rm -rf $out; sync" "$bake 2>/dev/null" \
    -n "rerun ($variant)" --prepare "sync" "$bake 2>/dev/null"

  folder_sums "$out" >"$rerun_sums"
  if diff -q "$first_sums" "$rerun_sums" >/dev/null; then
    bytes=same
  else
    bytes=DIFFERENT
    status=1
    echo "$variant: a rerun's outputs differ from the first run's:" >&2
    diff "$first_sums" "$rerun_sums" | head -20 >&2 || true
  fi
  rm -rf "$out"
  trap - EXIT

  summary+=("$(python3 - "$BENCH_DIR/hyperfine-rerun-$variant.json" "$rss_kib" "$variant" "$bytes" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
first, rerun = results[0]["median"], results[1]["median"]
rss_mib = int(sys.argv[2]) / 1024
print(f"{sys.argv[3]:<13} first run {first:7.2f} s   rerun {rerun:7.2f} s   ratio {rerun / first:5.2f}"
      f" (target <= 1.25)   rerun peak RSS {rss_mib:6.1f} MiB (target <= 64)   bytes {sys.argv[4]}")
PY
)")
}

# Each timing appends its line here; hyperfine's own report goes to stdout as it runs.
summary=()
status=0
for variant in $VARIANTS; do
  ensure_world "$variant"
  if [ "$MODE" = rerun ]; then time_rerun "$variant"; else time_against_floor "$variant"; fi
done

echo
echo "median times over $RUNS runs:"
printf '%s\n' "${summary[@]}"
exit "$status"
