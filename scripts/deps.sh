#!/usr/bin/env bash
# Installs the Debian packages that one kind of work needs, when any is missing:
#
#   bash scripts/deps.sh tool    build and run the command (the demo)
#   bash scripts/deps.sh fuzz    tool, plus clang 19 with libFuzzer and nlohmann/json (scripts/fuzz.sh)
#   bash scripts/deps.sh test    fuzz, plus GoogleTest: everything the test command builds (the default)
#   bash scripts/deps.sh bench   tool, plus Google Benchmark and what bench/whole_run.sh runs
set -euo pipefail
mode=${1:-test}
tool=(g++ cmake ninja-build libssl-dev libfmt-dev libspdlog-dev)
# clang 19 for the fuzz targets: the system clang 14 lacks std::expected. nlohmann/json is the
# independent JSON reading the JSON reader's fuzz target and its tests compare against.
fuzz=(clang-19 libclang-rt-19-dev nlohmann-json3-dev)
bench=(libbenchmark-dev hyperfine openssl python3 time)
case "$mode" in
  tool) pkgs=("${tool[@]}") ;;
  fuzz) pkgs=("${tool[@]}" "${fuzz[@]}") ;;
  test) pkgs=("${tool[@]}" "${fuzz[@]}" libgtest-dev) ;;
  bench) pkgs=("${tool[@]}" "${bench[@]}") ;;
  *) echo "usage: bash scripts/deps.sh [tool|fuzz|test|bench]" >&2; exit 2 ;;
esac
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=""; [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
