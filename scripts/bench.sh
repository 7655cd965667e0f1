#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
qln_ensure_packages "${QLN_PACKAGES[@]}"
qln_build build/bench -DCMAKE_BUILD_TYPE=Release -DQLN_BUILD_TESTS=OFF -DQLN_BUILD_BENCH=ON
for b in build/bench/bin/bench_*; do "$b" "$@"; done
