#!/usr/bin/env bash
# Regenerates the recorded seeds of the fuzz targets (fuzz/corpus/<target>/
# rec-*) from real traffic: qlnsim runs a station with wireless notifications
# and generated record files, and the console talks to it through a socat
# relay that keeps the raw bytes of both directions (-r / -R). The console
# polls with the live fuellings on, reads the information, exports every
# record file and downloads the update list; scripts/fuzz_corpus_cut.py then
# cuts the recordings and the files the console wrote into small seeds.
# Hand-written seeds (any name not starting with "rec-") are left alone.
#
#   scripts/fuzz-corpus.sh [--no-build] [BUILD_DIR]
#       BUILD_DIR (default build/test) is where qlnsim and qlnconsole are
#       built; --no-build takes them as they are there.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

build_them=1
if [ "${1:-}" = --no-build ]; then
  build_them=0
  shift
fi
build=${1:-build/test}
qln_ensure_packages socat python3
if [ $build_them = 1 ]; then
  if [ ! -f "$build/build.ninja" ]; then
    echo "==> Configuring $build"
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" >/dev/null
  fi
  cmake --build "$build" --target qlnsim qlnconsole
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/qln-fuzz-corpus.XXXXXX")
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do
    kill "$p" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen HOME=$work/home
mkdir -p "$HOME"

# wait_for FILE PATTERN: the first line of FILE matching PATTERN, within 20 s.
wait_for() {
  local i line
  for i in $(seq 200); do
    line=$(grep -m1 -E "$2" "$1" 2>/dev/null || true)
    if [ -n "$line" ]; then
      echo "$line"
      return 0
    fi
    sleep 0.1
  done
  echo "==> Nothing like '$2' in $1" >&2
  cat "$1" >&2
  return 1
}

# start_sim NAME options...: a simulator; its port in sim_port.
start_sim() {
  local name=$1
  shift
  "$build/bin/qlnsim" --port 0 "$@" >"$work/$name.sim.out" 2>"$work/$name.sim.err" &
  pids+=($!)
  sim_port=$(wait_for "$work/$name.sim.out" '^listening on' | sed 's/.*://')
  echo "==> qlnsim $* on port $sim_port"
}

# record NAME SECONDS console-options...: one console run through a relay
# that keeps what the console sent in NAME.req and what it got in NAME.rep.
record() {
  local name=$1 seconds=$2
  shift 2
  socat -d -d -r "$work/$name.req" -R "$work/$name.rep" \
    TCP-LISTEN:0,bind=127.0.0.1,reuseaddr "TCP:127.0.0.1:$sim_port" 2>"$work/$name.socat" &
  local relay=$!
  local port
  port=$(wait_for "$work/$name.socat" 'listening on' | sed -E 's/.*:([0-9]+)$/\1/')
  local status=0
  timeout "$seconds" "$build/bin/qlnconsole" --headless --connect "tcp:127.0.0.1:$port" "$@" \
    >"$work/$name.out" 2>"$work/$name.err" || status=$?
  kill "$relay" 2>/dev/null || true
  wait "$relay" 2>/dev/null || true
  echo "==> $name: exit $status, $(stat -c %s "$work/$name.req") bytes sent, $(stat -c %s "$work/$name.rep") received"
}

# Older and other devices: their identification and information.
start_sim old --seed 3 --firmware 602 --wireless-version 16 --notify-every 3
record info-602 20 --info
start_sim orv --seed 5 --firmware 806 --family orv
record info-orv 20 --info

start_sim main --seed 7 --notify-every 5 --updates --file-fuellings 60 --file-events 60 --file-identifiers 30
update_url=$(wait_for "$work/main.sim.out" '^updates on' | sed 's/^updates on //')
record poll 12 --live-fuellings "$work/live.csv"
record info 20 --info
for kind in fuellings events mqtt-events identifiers configuration nozzle-codes; do
  record "export-$kind" 30 --export "$kind" --out "$work/$kind.csv"
done
timeout 20 "$build/bin/qlnconsole" --download "$update_url" --out "$work/update-list.txt" >/dev/null 2>&1 ||
  echo "==> The update list was not downloaded" >&2

python3 scripts/fuzz_corpus_cut.py "$work" fuzz/corpus
echo "==> Seeds: $(find fuzz/corpus -type f | wc -l) files, $(du -sk fuzz/corpus | cut -f1) kB"
