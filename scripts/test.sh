#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a release build and an
# AddressSanitizer + UndefinedBehaviorSanitizer build; last, builds the fuzz targets and runs each
# for a few seconds, so they keep compiling and running (scripts/fuzz.sh for the long runs).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DMARROWLINE_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARROWLINE_WERROR=ON -DMARROWLINE_SANITIZE=ON
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"
FUZZ_SECONDS=5 FUZZ_JOBS="$jobs" bash scripts/fuzz.sh
