#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the fuzz targets and the demo need, when any is missing.
set -euo pipefail
pkgs=(g++ cmake ninja-build pkg-config libssl-dev libfmt-dev libspdlog-dev nlohmann-json3-dev
      libgtest-dev libgmock-dev libbenchmark-dev python3 openssl
      # clang 19 for the fuzz targets: the system clang 14 lacks std::expected.
      clang-19 libclang-rt-19-dev)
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
