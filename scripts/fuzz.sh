#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each one for
# SECONDS (default 20) from a scratch copy of its seed corpus in
# fuzz/corpus/<target>/. Fails on any crash, sanitizer report or broken
# property; the input that did it is kept in build/fuzz/findings/<target>/.
#   scripts/fuzz.sh [SECONDS] [TARGET...]     e.g. scripts/fuzz.sh 60 reply_parser
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

seconds=${1:-20}
shift || true
case $seconds in
  '' | *[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS] [TARGET...]" >&2; exit 2 ;;
esac

start=$SECONDS
qln_ensure_packages "${QLN_PACKAGES[@]}" "${QLN_FUZZ_PACKAGES[@]}"

tree=build/fuzz
echo "==> Building the fuzz targets in $tree"
CC=clang-14 CXX=clang++-14 cmake -S . -B "$tree" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DQLN_BUILD_FUZZ=ON -DQLN_BUILD_TESTS=OFF -DQLN_BUILD_BENCH=OFF -DQLN_WERROR=OFF >/dev/null
cmake --build "$tree" --target qln_fuzz
echo "==> Built in $((SECONDS - start)) s"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for d in fuzz/corpus/*/; do
    targets+=("$(basename "$d")")
  done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen

# run_target NAME: one run of a target; its exit status goes to logs/NAME.status.
run_target() {
  local t=$1
  local bin=$tree/bin/fuzz_$t scratch=$tree/scratch/$t findings=$tree/findings/$t log=$tree/logs/$t.log
  # libFuzzer adds what it finds to the first corpus folder: a scratch copy,
  # never the seeds in the tree.
  rm -rf "$scratch" "$findings"
  mkdir -p "$scratch" "$findings"
  if [ -d "fuzz/corpus/$t" ]; then
    cp -r "fuzz/corpus/$t/." "$scratch/"
  fi
  local status=0
  "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$scratch" >"$log" 2>&1 || status=$?
  echo "$status" >"$tree/logs/$t.status"
}

# report_target NAME: the outcome of a run; fails when the run did.
report_target() {
  local t=$1
  local findings=$tree/findings/$t log=$tree/logs/$t.log
  local status
  status=$(cat "$tree/logs/$t.status" 2>/dev/null || echo missing)
  # A report is a failure even where the sanitizer let the run go on.
  if [ "$status" = 0 ] && ! grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|==fuzz== property failed' "$log"; then
    echo "==> $t: clean; $(grep -E '^stat::(number_of_executed_units|new_units_added)' "$log" | tr -s ' \n' ' ')"
    return 0
  fi
  echo "==> $t: FAILED (exit $status); log $log" >&2
  if grep -qE 'ERROR: |runtime error:|==fuzz==' "$log"; then
    { grep -nE -A40 'ERROR: |runtime error:|==fuzz==' "$log" || true; } | head -80 >&2
  else
    tail -40 "$log" >&2
  fi
  local f
  for f in "$findings"/*; do
    [ -f "$f" ] || continue
    echo "--- $f ($(stat -c %s "$f") bytes):" >&2
    od -An -tx1 -v "$f" | head -20 >&2
  done
  return 1
}

failed=()
runnable=()
for t in "${targets[@]}"; do
  if [ -x "$tree/bin/fuzz_$t" ]; then
    runnable+=("$t")
  else
    echo "==> $t: no such fuzz target ($tree/bin/fuzz_$t)" >&2
    failed+=("$t")
  fi
done

# One target per core at a time.
mkdir -p "$tree/logs"
jobs_max=$(nproc)
echo "==> Running ${#runnable[@]} targets for ${seconds} s each, $jobs_max at a time"
for t in "${runnable[@]}"; do
  rm -f "$tree/logs/$t.status"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do
    wait -n || true
  done
  run_target "$t" &
done
wait

for t in "${runnable[@]}"; do
  report_target "$t" || failed+=("$t")
done

echo "==> Build and runs took $((SECONDS - start)) s"
echo "fuzz: $((${#targets[@]} - ${#failed[@]})) passed, ${#failed[@]} failed"
if [ ${#failed[@]} -gt 0 ]; then
  echo "==> Fuzz targets that failed: ${failed[*]}" >&2
  exit 1
fi
