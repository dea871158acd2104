#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a release build and an
# AddressSanitizer + UndefinedBehaviorSanitizer build; last, builds the fuzz targets and runs each
# with a fixed seed for a fixed number of executions over its seeds and regression inputs, so the
# same commit gives the same answer (scripts/fuzz.sh without --fixed for the long random runs).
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
FUZZ_JOBS="$jobs" bash scripts/fuzz.sh --fixed
