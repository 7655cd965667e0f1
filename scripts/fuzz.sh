#!/usr/bin/env bash
# The libFuzzer targets of fuzz/, built with clang in a tree of their own.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]    fuzz each target for SECONDS
#                                            (default 20), e.g. 600 reply_parser
#   scripts/fuzz.sh --smoke [TARGET...]      CI: every seed once, then 3 s of
#                                            fuzzing each
#   scripts/fuzz.sh --coverage [TARGET...]   replay each seed corpus in a
#                                            coverage build and print the branch
#                                            coverage of the target's parser
#
# A run starts from a scratch copy of fuzz/corpus/<target>/ (libFuzzer runs
# every seed before it mutates) with the dictionary fuzz/dict/<target>.dict.
# It fails on any crash, sanitizer report or broken property; the input that
# did it is kept in build/fuzz/findings/<target>/. Two targets run at a time
# on two cores (one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

usage() {
  echo "usage: scripts/fuzz.sh [SECONDS | --smoke | --coverage] [TARGET...]" >&2
  exit 2
}

mode=fuzz
seconds=20
case ${1:-} in
  --smoke) mode=smoke seconds=3 ;;
  --coverage) mode=coverage ;;
  -*) usage ;;
  '') ;;
  *[!0-9]*) usage ;;
  *) seconds=$1 ;;
esac
shift || true

start=$SECONDS
qln_ensure_packages "${QLN_PACKAGES[@]}" "${QLN_FUZZ_PACKAGES[@]}"

tree=build/fuzz
options=()
if [ $mode = coverage ]; then
  # No sanitizers: the seeds are only replayed, and the counts are clang's
  # source-based coverage.
  tree=build/fuzz-coverage
  options=(-DQLN_FUZZ_COVERAGE=ON -DQLN_FUZZ_SANITIZERS=)
fi
echo "==> Building the fuzz targets in $tree"
CC=clang-14 CXX=clang++-14 cmake -S . -B "$tree" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DQLN_BUILD_FUZZ=ON -DQLN_BUILD_TESTS=OFF -DQLN_BUILD_BENCH=OFF -DQLN_WERROR=OFF "${options[@]}" >/dev/null
targets=("$@")
# Named targets: those alone and what they link.
build_targets=(qln_fuzz)
if [ ${#targets[@]} -gt 0 ]; then
  build_targets=("${targets[@]/#/fuzz_}")
fi
cmake --build "$tree" --target "${build_targets[@]}"
echo "==> Built in $((SECONDS - start)) s"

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
  local args=(-timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/")
  if [ -f "fuzz/dict/$t.dict" ]; then
    args+=(-dict="fuzz/dict/$t.dict")
  fi
  if [ $mode = coverage ]; then
    # Every seed once; the profile is written when the run ends.
    rm -f "$tree/profiles/$t".*.profraw
    mkdir -p "$tree/profiles"
    args+=(-runs=0)
  else
    args+=(-max_total_time="$seconds")
  fi
  local status=0
  LLVM_PROFILE_FILE="$tree/profiles/$t.%p.profraw" "$bin" "${args[@]}" "$scratch" >"$log" 2>&1 || status=$?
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
    local seeds
    seeds=$(find "fuzz/corpus/$t" -type f 2>/dev/null | wc -l)
    echo "==> $t: clean; $seeds seeds; $(grep -E '^stat::(number_of_executed_units|new_units_added)' "$log" | tr -s ' \n' ' ')"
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

# coverage_target NAME: the branches of the target's parser entry points
# (fuzz/entry_points.txt) that its seeds reach.
coverage_target() {
  local t=$1
  local profile=$tree/profiles/$t.profdata
  local raws=("$tree/profiles/$t".*.profraw)
  if [ ! -f "${raws[0]}" ]; then
    echo "==> $t: no profile written" >&2
    return 1
  fi
  llvm-profdata-14 merge -sparse "${raws[@]}" -o "$profile"
  local files=() pattern=""
  local name file functions
  while read -r name file functions; do
    [ "$name" = "$t" ] || continue
    files+=("$file")
    pattern="${pattern:+$pattern|}$functions"
  done < <(grep -vE '^\s*(#|$)' fuzz/entry_points.txt)
  if [ ${#files[@]} -eq 0 ]; then
    echo "==> $t: no entry points in fuzz/entry_points.txt" >&2
    return 1
  fi
  # Function lines of the report: name, regions (3), lines (3), branches (3).
  # The build records the sources as <tree>/../../src/...: name them so.
  llvm-cov-14 report "$tree/bin/fuzz_$t" -instr-profile="$profile" -show-functions \
    -Xdemangler=c++filt -path-equivalence="$PWD/$tree/../..,$PWD" "${files[@]}" |
    awk -v t="$t" -v pat="(^|::)($pattern)\\(" '
      NF >= 10 && $1 !~ /^(Name|File|TOTAL|-)/ {
        # The name may hold spaces (arguments); the counts are the last 9 fields.
        name = $1
        for (i = 2; i <= NF - 9; ++i) name = name " " $i
        if (name !~ pat) next
        short = name
        sub(/^[^:]*\.cpp:/, "", short)
        sub(/^qln::/, "", short)
        total = $(NF - 2); missed = $(NF - 1)
        if (total == 0) next
        covered = total - missed
        printf "    %-58s branches %4d/%-4d %s\n", substr(short, 1, 58), covered, total, $NF
        sumT += total; sumC += covered
        if (covered / total < 0.8) low = low " " substr(short, 1, index(short, "(") - 1)
      }
      END {
        pct = sumT ? 100 * sumC / sumT : 100
        printf "==> %s: branches of its entry points %d/%d (%.1f %%)\n", t, sumC, sumT, pct
        if (low != "") printf "    below 80 %%:%s\n", low
      }'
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

mkdir -p "$tree/logs"
jobs_max=$(nproc)
case $mode in
  fuzz) echo "==> Running ${#runnable[@]} targets for ${seconds} s each, $jobs_max at a time" ;;
  smoke) echo "==> Replaying the seeds of ${#runnable[@]} targets, then ${seconds} s of fuzzing each, $jobs_max at a time" ;;
  coverage) echo "==> Replaying the seeds of ${#runnable[@]} targets, $jobs_max at a time" ;;
esac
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
if [ $mode = coverage ]; then
  for t in "${runnable[@]}"; do
    coverage_target "$t" || failed+=("$t")
  done
fi

echo "==> Build and runs took $((SECONDS - start)) s"
echo "fuzz: $((${#targets[@]} - ${#failed[@]})) passed, ${#failed[@]} failed"
if [ ${#failed[@]} -gt 0 ]; then
  echo "==> Fuzz targets that failed: ${failed[*]}" >&2
  exit 1
fi
