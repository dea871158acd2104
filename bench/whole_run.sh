#!/usr/bin/env bash
# Whole-run benchmark: bakes a full-size world (all 255 × 255 landblocks and the sky) and sets the
# time beside the hardware floor for the same work, which is hashing the three archives once and
# writing the same files and bytes the bake writes (a copy of its output folder).
#
# usage: bench/whole_run.sh            all three variants: default, no-spawns, portal-heavy
#        VARIANTS=default RUNS=3 bench/whole_run.sh
# Worlds and outputs go to ${BENCH_DIR:-/tmp/marrowline-bench} (about 5 GiB of worlds, plus the
# outputs); a world is generated once and reused.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BENCH_DIR=${BENCH_DIR:-/tmp/marrowline-bench}
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench-release}
VARIANTS=${VARIANTS:-default no-spawns portal-heavy}
RUNS=${RUNS:-5}

bash "$ROOT/scripts/deps.sh" bench >&2

cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMARROWLINE_TESTS=OFF \
  -DMARROWLINE_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" --target marrowline make_bench_world >/dev/null
# MARROWLINE_BIN times another build of the tool, e.g. one from before a change.
BIN=${MARROWLINE_BIN:-$BUILD_DIR/marrowline}
mkdir -p "$BENCH_DIR"

summary=()
for variant in $VARIANTS; do
  world=$BENCH_DIR/$variant
  if [ ! -f "$world/.complete" ]; then
    rm -rf "$world"
    echo "generating the $variant world in $world" >&2
    "$BUILD_DIR/make_bench_world" "$world" "$variant" >&2
    touch "$world/.complete"
  fi
  out=$BENCH_DIR/out-$variant
  copy=$BENCH_DIR/copy-$variant
  bake="$BIN --dat-dir $world/dat --landblocks 0x0000..0xFEFE --sky --spawns-dir $world/spawns \
--setup-table-path $world/wcid_to_setup.json --out $out"
  floor="openssl dgst -sha256 $world/dat/client_portal.dat $world/dat/client_cell_1.dat \
$world/dat/client_local_English.dat >/dev/null && cp -r $out $copy"

  # The floor copies what the bake wrote, so the bake runs once before the timing starts; its
  # peak memory is taken from that run.
  rm -rf "$out"
  /usr/bin/time -v -o "$BENCH_DIR/time-$variant.txt" $bake 2>/dev/null
  rss_kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$BENCH_DIR/time-$variant.txt")

  # Every timed run starts from an absent output folder with earlier writes flushed.
  hyperfine --warmup 1 --runs "$RUNS" --export-json "$BENCH_DIR/hyperfine-$variant.json" \
    -n "marrowline ($variant)" --prepare "rm -rf $out; sync" "$bake 2>/dev/null" \
    -n "floor ($variant)" --prepare "rm -rf $copy; sync" "$floor"
  rm -rf "$copy"

  line=$(python3 - "$BENCH_DIR/hyperfine-$variant.json" "$rss_kib" "$variant" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
bake, floor = results[0]["median"], results[1]["median"]
rss_mib = int(sys.argv[2]) / 1024
print(f"{sys.argv[3]:<13} marrowline {bake:7.2f} s   floor {floor:7.2f} s   ratio {bake / floor:5.2f}"
      f" (target <= 1.25)   peak RSS {rss_mib:6.1f} MiB (target <= 64)")
PY
)
  summary+=("$line")
done

echo
echo "median times over $RUNS runs:"
printf '%s\n' "${summary[@]}"
