#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them.
#
#   scripts/bench.sh [BENCHMARK ARGS...]
#       build/bench, then every bench_* program with the arguments given
#       (e.g. --benchmark_filter=lineReader --benchmark_repetitions=5)
#   scripts/bench.sh --against COMMIT [--only PROGRAM]... [BENCHMARK ARGS...]
#       also builds COMMIT's benchmarks (a git worktree of it in
#       build/bench-against/src, Release, built in build/bench-against/build)
#       and runs both, one program after the other's same program, then prints
#       every figure of every benchmark for both commits in one table: the
#       time per iteration (the median with --benchmark_repetitions), bytes
#       and items per second, and each benchmark's own counters.
#       --only bench_records builds and runs that program alone (repeatable).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

against=
only=()
args=()
while [ $# -gt 0 ]; do
  case $1 in
    --against)
      [ $# -ge 2 ] || { echo "usage: scripts/bench.sh --against COMMIT [--only PROGRAM]... [ARGS...]" >&2; exit 2; }
      against=$2
      shift 2
      ;;
    --only)
      [ $# -ge 2 ] || { echo "scripts/bench.sh: --only needs a program (bench_records)" >&2; exit 2; }
      only+=("$2")
      shift 2
      ;;
    *)
      args+=("$1")
      shift
      ;;
  esac
done

qln_ensure_packages "${QLN_PACKAGES[@]}"
release=(-DCMAKE_BUILD_TYPE=Release -DQLN_BUILD_TESTS=OFF -DQLN_BUILD_BENCH=ON)

# programs DIR: the benchmark programs of a build, those of --only alone.
programs() {
  local b
  for b in "$1"/bin/bench_*; do
    [ -x "$b" ] || continue
    if [ ${#only[@]} -gt 0 ] && [[ " ${only[*]} " != *" $(basename "$b") "* ]]; then
      continue
    fi
    echo "$b"
  done
}

if [ -z "$against" ]; then
  qln_build build/bench "${release[@]}"
  for b in $(programs build/bench); do "$b" "${args[@]}"; done
  exit 0
fi

sha=$(git rev-parse --verify "$against^{commit}") || {
  echo "scripts/bench.sh: $against is no commit" >&2
  exit 2
}
short=$(git rev-parse --short "$sha")
here=$(git rev-parse --short HEAD)
if ! git diff --quiet HEAD -- src bench CMakeLists.txt cmake; then
  here="$here+"
fi

# The other commit in a worktree of its own, moved to that commit when it is
# there already.
base=build/bench-against
if [ -e "$base/src/.git" ]; then
  git -C "$base/src" checkout -q --detach "$sha"
else
  rm -rf "$base/src"
  mkdir -p "$base"
  git worktree prune
  git worktree add -q --detach "$base/src" "$sha"
fi

# build SOURCE DIR: configures and builds the benchmarks (those of --only).
build() {
  cmake -S "$1" -B "$2" -G Ninja "${release[@]}" >/dev/null
  if [ ${#only[@]} -gt 0 ]; then
    cmake --build "$2" --target "${only[@]}"
  else
    cmake --build "$2"
  fi
}
echo "==> Building $here in build/bench"
build . build/bench
echo "==> Building $short in $base/build"
build "$base/src" "$base/build"

out=$base/results
rm -rf "$out"
mkdir -p "$out/$short" "$out/$here"
ran=0
for b in $(programs build/bench); do
  name=$(basename "$b")
  other=$base/build/bin/$name
  if [ -x "$other" ]; then
    echo "==> $name ($short)"
    "$other" --benchmark_out="$out/$short/$name.json" --benchmark_out_format=json "${args[@]}" >/dev/null
  else
    echo "==> $name: not in $short"
  fi
  echo "==> $name ($here)"
  "$b" --benchmark_out="$out/$here/$name.json" --benchmark_out_format=json "${args[@]}" >/dev/null
  ran=$((ran + 1))
done
[ $ran -gt 0 ] || { echo "scripts/bench.sh: no benchmark program to run" >&2; exit 2; }

python3 - "$out" "$short" "$here" <<'EOF'
import json, os, sys

out, old, new = sys.argv[1:]

def figures(folder):
    """(benchmark, figure) -> (value, unit) for every result file of a commit."""
    found = {}
    order = []
    for f in sorted(os.listdir(folder)):
        with open(os.path.join(folder, f)) as fh:
            data = json.load(fh)
        program = f[:-len(".json")]
        runs = data.get("benchmarks", [])
        # With repetitions the median stands for the benchmark.
        medians = {r["run_name"] for r in runs if r.get("aggregate_name") == "median"}
        for r in runs:
            name = r.get("run_name", r["name"])
            if name in medians and r.get("aggregate_name") != "median":
                continue
            if r.get("aggregate_name") not in (None, "median"):
                continue
            key = program + " " + name
            values = [("time", r["real_time"], r.get("time_unit", "ns"))]
            if "bytes_per_second" in r:
                values.append(("MB/s", r["bytes_per_second"] / 1e6, ""))
            if "items_per_second" in r:
                values.append(("items/s", r["items_per_second"], ""))
            skip = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads", "iterations",
                    "real_time", "cpu_time", "time_unit", "bytes_per_second", "items_per_second",
                    "aggregate_name", "aggregate_unit", "family_index", "per_family_instance_index", "label",
                    "error_occurred", "error_message"}
            for k, v in r.items():
                if k not in skip and isinstance(v, (int, float)):
                    values.append((k, v, ""))
            for figure, value, unit in values:
                if (key, figure) not in found:
                    order.append((key, figure))
                found[(key, figure)] = (value, unit)
    return found, order

a, order_a = figures(os.path.join(out, old))
b, order_b = figures(os.path.join(out, new))
order = order_b + [k for k in order_a if k not in b]

def text(v):
    if v is None:
        return "-"
    value, unit = v
    s = f"{value:.4g}" if abs(value) < 1e6 else f"{value:.4e}"
    return f"{s} {unit}".strip()

rows = [("benchmark", "figure", old, new, "change")]
for key, figure in order:
    va, vb = a.get((key, figure)), b.get((key, figure))
    change = "-"
    if va and vb and va[0]:
        change = f"{100.0 * (vb[0] - va[0]) / abs(va[0]):+.1f} %"
    rows.append((key, figure, text(va), text(vb), change))
widths = [max(len(r[i]) for r in rows) for i in range(5)]
for n, r in enumerate(rows):
    print("  ".join(c.ljust(w) if i < 2 else c.rjust(w) for i, (c, w) in enumerate(zip(r, widths))).rstrip())
    if n == 0:
        print("  ".join("-" * w for w in widths))
print(f"\n(time: real time per iteration, lower is better; the other figures as each benchmark reports them;"
      f" results in {out})")
EOF
