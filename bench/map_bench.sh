#!/usr/bin/env bash
# The map run's benchmark: makes (once, cached) a simulated forest of 8 x 8 tiles at
# 25 pulses/m2 and runs bench_map on it, printing each map time as a ratio to reading
# the tiles once in the same run.
#   bench/map_bench.sh [BUILD_DIR] [DATA_DIR]
set -euo pipefail
build=${1:-build}
data=${2:-${XDG_CACHE_HOME:-$HOME/.cache}/kuvo3-bench/map-64-tiles-25}
if [ ! -f "$data/dtm/sample.hdr" ]; then
  echo "== generating 64 tiles x 25 pulses/m2 under $data"
  "$build/kuvo3-sample" --root "$data" --tiles-x 8 --tiles-y 8 --pulses-per-m2 25 --plots-per-tile 1 >/dev/null
fi
json=$(mktemp)
trap 'rm -f "$json"' EXIT
KUVO3_MAP_BENCH_ROOT=$data "$build/bench/bench_map" --benchmark_out="$json" --benchmark_out_format=json
python3 - "$json" <<'PY'
import json, sys
runs = {b["name"].split("/real_time")[0].split("/iterations")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
floor = runs["ReadTileBytes"]["real_time"]
normalise = runs["ReadNormalizeTiles"]["real_time"]
print(f"\n{'benchmark':<22}{'time ms':>10}{'x read':>9}{'x read+norm':>13}{'pixels/s':>11}")
for name, b in runs.items():
    rate = b.get("pixels_per_s")
    print(f"{name:<22}{b['real_time']:>10.0f}{b['real_time']/floor:>9.2f}{b['real_time']/normalise:>13.2f}"
          f"{'' if rate is None else f'{rate:>11.0f}'}")
PY
