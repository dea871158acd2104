#!/usr/bin/env bash
# Builds marrowline, generates the demo world and bakes it: landblock manifests, the sky
# manifest, their digest files and the source manifest end up in demo/out.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh tool

# A build of its own without the tests, which need more than the command does.
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DMARROWLINE_TESTS=OFF -DMARROWLINE_DEMO=ON \
  >/dev/null
cmake --build build-demo -j "$(nproc)" --target marrowline make_world

# Both folders are generated; start from scratch so nothing of an older demo lingers.
rm -rf demo/world demo/out
build-demo/make_world demo/world

echo
echo "== baking the demo world"
build-demo/marrowline \
  --dat-dir demo/world/dat \
  --spawns-dir demo/world/spawns \
  --setup-table-path demo/world/wcid_to_setup.json \
  --out demo/out \
  --landblocks @demo/world/landblocks.txt \
  --sky --verbose

echo
echo "== outputs"
manifests=(demo/out/0x*.events.jsonl)
echo "landblock manifests: ${#manifests[@]} files like ${manifests[0]} (each with a .sha256 digest file)"
echo "sky manifest:        demo/out/region.sky-events.jsonl"
echo "source manifest:     demo/out/marrowline-source.sha256"
echo
echo "== first lines of ${manifests[0]}"
head -n 5 "${manifests[0]}"
echo
echo "== demo/out/marrowline-source.sha256"
cat demo/out/marrowline-source.sha256
