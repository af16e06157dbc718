#!/usr/bin/env bash
# The map run's benchmark, in one run with the page cache warm: makes (once, cached) a
# simulated forest of 8 x 8 tiles at 25 pulses/m2, then times
#   floors  (a) reading the tiles' bytes (cat), (b) reading and normalising every tile once
#           (bench_map ReadNormalizeTiles, one thread), (c) sorting every pixel's two samples
#           as the statistics sort them, their heights above 2 m (bench_map SortPixelSamples,
#           one thread);
#   the map kuvo3-cli --map at 20 m and 10 m cells (wall and CPU = user + system of all
#           threads, under /usr/bin/time); RUNS rounds of the floors (b), (c) and both maps
#           back to back, medians of the rounds (and of their ratios);
#   the peer bench/map_peer.py, the same pixel work in numpy (once per cell size);
#   memory  the peak of kuvo3-cli --map --memory-mb 100 over areas 4, 8 and 16 tiles wide (3 high,
#           on a second set of 16 x 3 tiles made once beside the first).
#   bench/map_bench.sh [BUILD_DIR] [DATA_DIR] [RUNS]
# With KUVO3_MAP_BENCH_JOBS=N the maps run with --jobs N (a machine of more cores measuring
# what one of N cores would run), else on all cores.
set -euo pipefail
build=${1:-build}
data=${2:-${XDG_CACHE_HOME:-$HOME/.cache}/kuvo3-bench/map-64-tiles-25}
runs=${3:-3}
jobs_option=()
[ -n "${KUVO3_MAP_BENCH_JOBS:-}" ] && jobs_option=(--jobs "$KUVO3_MAP_BENCH_JOBS")
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -f "$data/dtm/sample.hdr" ]; then
  echo "== generating 64 tiles x 25 pulses/m2 under $data"
  "$build/kuvo3-sample" --root "$data" --tiles-x 8 --tiles-y 8 --pulses-per-m2 25 --plots-per-tile 1 >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tiles=("$data"/data/als2004/repros/bin/*.bin)
cat "${tiles[@]}" > /dev/null  # the page cache warm

# "WALL CPU PEAK_MB" of a command, from /usr/bin/time.
timed() {
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" > /dev/null 2> "$work/err" || { cat "$work/err" >&2; return 1; }
  awk '{ printf "%.2f %.2f %.0f\n", $1, $2 + $3, $4 / 1024 }' "$work/time"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

read -r a_wall a_cpu _ < <(timed cat "${tiles[@]}")
# The floors (b) and (c), read off one run of bench_map: "B C20 C10" in seconds.
# (b) reads every tile into the memory of the one before (no fresh pages for any tile),
# the fastest that reading and normalising can be: the strict floor.
floors() {
  KUVO3_MAP_BENCH_ROOT=$data "$build/bench/bench_map" --benchmark_filter='ReadTileBytes|ReadNormalizeTiles|SortPixelSamples' \
    --benchmark_out="$work/floors.json" --benchmark_out_format=json > /dev/null
  /usr/bin/python3 - "$work/floors.json" <<'PY'
import json, sys
runs = {b["name"].split("/iterations")[0].split("/manual_time")[0].split("/real_time")[0]: b
        for b in json.load(open(sys.argv[1]))["benchmarks"]}
ms = lambda b: b["real_time"] / 1000.0
print(f'{ms(runs["ReadNormalizeTiles"]):.2f} {ms(runs["SortPixelSamples/20"]):.2f} {ms(runs["SortPixelSamples/10"]):.2f}')
PY
}
# "WALL CPU PEAK_MB" of the map at CELL m.
map_at() {
  rm -rf "$work/maps"
  timed "$build/kuvo3-cli" --root "$data" --dtm "$data/dtm/sample.hdr" --map --cell "$1" --maps-dir "$work/maps" \
    ${jobs_option[@]+"${jobs_option[@]}"}
}

# The machine's speed drifts by tens of percent within minutes, so each round measures the
# floors and both maps back to back, and each ratio is the median of the rounds' ratios.
: > "$work/rounds"
for _ in $(seq "$runs"); do
  read -r b c20 c10 < <(floors)
  read -r w20 u20 m20 < <(map_at 20)
  read -r w10 u10 m10 < <(map_at 10)
  echo "$b $c20 $c10 $w20 $u20 $m20 $w10 $u10 $m10" >> "$work/rounds"
done
col() { awk -v k="$1" '{ print $k }' "$work/rounds" | median; }
# "MEDIAN LOWEST HIGHEST" of the rounds' map CPU (column $1) / ((b) + (c)) (column $2).
ratios() {
  awk -v m="$1" -v c="$2" '{ printf "%.4f\n", $m / ($1 + $c) }' "$work/rounds" | sort -n |
    awk '{ v[NR] = $1 } END { printf "%.2f %.2f %.2f\n", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
b_time=$(col 1)

printf '\n%-44s %8s %8s %8s\n' "run (64 tiles x 25 pulses/m2; medians of $runs rounds)" "wall s" "CPU s" "peak MB"
echo "maps with ${KUVO3_MAP_BENCH_JOBS:-all} threads on $(nproc) cores"
printf '%-44s %8s %8s %8s\n' "(a) read the tiles' bytes (cat)" "$a_wall" "$a_cpu" ""
printf '%-44s %8s %8s %8s\n' "(b) read and normalise every tile once" "$b_time" "$b_time" ""
for cell in 20 10; do
  if [ "$cell" = 20 ]; then cc=2; wc=4; uc=5; mc=6; else cc=3; wc=7; uc=8; mc=9; fi
  c=$(col $cc)
  cpu=$(col $uc)
  printf '%-44s %8s %8s %8s\n' "(c) sort every pixel's samples, $cell m" "$c" "$c" ""
  printf '%-44s %8s %8s %8s\n' "map, $cell m cells" "$(col $wc)" "$cpu" "$(col $mc)"
  read -r p_wall p_cpu p_mb < <(timed /usr/bin/python3 "$here/map_peer.py" "$data" "$cell")
  printf '%-44s %8s %8s %8s\n' "numpy peer, $cell m" "$p_wall" "$p_cpu" "$p_mb"
  read -r r lo hi < <(ratios $uc $cc)
  awk -v r="$r" -v lo="$lo" -v hi="$hi" -v cpu="$cpu" -v peer="$p_cpu" 'BEGIN {
    printf "  map CPU / ((b) + (c)) = %s, rounds %s to %s (target at most 1.5); numpy peer CPU / map CPU = %.2f\n", r, lo, hi, peer / cpu }'
done

# Memory against the area's width: a second set 16 tiles wide and 3 tiles high (made once).
wide=${data}-wide
if [ ! -f "$wide/dtm/sample.hdr" ]; then
  echo "== generating 16 x 3 tiles x 25 pulses/m2 under $wide"
  "$build/kuvo3-sample" --root "$wide" --tiles-x 16 --tiles-y 3 --pulses-per-m2 25 --plots-per-tile 1 >/dev/null
fi
echo
for width in 4 8 16; do
  rm -rf "$work/maps"
  read -r wall cpu mb < <(timed "$build/kuvo3-cli" --root "$wide" --dtm "$wide/dtm/sample.hdr" --map --cell 20 \
    --memory-mb 100 --extent "2515000,6857000,$((2515000 + width * 100)),6857300" --maps-dir "$work/maps")
  printf '%-44s %8s %8s %8s\n' "map, 20 m, $width tiles wide, --memory-mb 100" "$wall" "$cpu" "$mb"
done
