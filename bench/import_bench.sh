#!/usr/bin/env bash
# The import's benchmark, in one run with the page cache warm:
#   survey   a LAS file of POINTS points (format 1, 28-byte records) over 10 x 10 tiles,
#            made once by make_survey_las in flight-line order and once shuffled in blocks;
#   floors   (a) reading the file (dd to /dev/null), (b) reading it and writing the bytes
#            of the tiles the import writes (dd both ways);
#   import   kuvo3-import points on each file (median of RUNS runs, wall and CPU = user +
#            system, peak RSS), and on the ordered file with --memory-mb 100;
#   LAZ      with ../shared/data/bcts_4.laz when it is there: decoding alone (node
#            lazcat.js to /dev/null) against importing it.
#   bench/import_bench.sh [BUILD_DIR] [POINTS] [RUNS]
set -euo pipefail
build=${1:-build}
points=${2:-3000000}
runs=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${KUVO3_BENCH_DIR:-$here/..}/.import-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bench/make_survey_las" "$work/lines.las" "$points" 10 10
"$build/bench/make_survey_las" "$work/shuffled.las" "$points" 10 10 shuffled
cat "$work/lines.las" "$work/shuffled.las" > /dev/null

# "WALL CPU PEAK_MB" of a command, from /usr/bin/time.
timed() {
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" > /dev/null 2> "$work/err" || { cat "$work/err" >&2; return 1; }
  awk '{ printf "%.2f %.2f %.0f\n", $1, $2 + $3, $4 / 1024 }' "$work/time"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Median wall, median CPU and the largest peak of RUNS runs of a command.
repeated() {
  : > "$work/walls"; : > "$work/cpus"; local peak=0
  for _ in $(seq "$runs"); do
    rm -rf "$work/root"  # the import's output of the run before, outside the timing
    read -r wall cpu mb < <(timed "$@")
    echo "$wall" >> "$work/walls"; echo "$cpu" >> "$work/cpus"
    [ "$mb" -gt "$peak" ] && peak=$mb
  done
  echo "$(median < "$work/walls") $(median < "$work/cpus") $peak"
}
# The import into the root (a script, for /usr/bin/time); repeated empties it first.
cat > "$work/import" <<SH
#!/usr/bin/env bash
exec "$build/import/kuvo3-import" points --root "$work/root" "\$@"
SH
chmod +x "$work/import"

read -r i_wall i_cpu i_peak < <(repeated "$work/import" "$work/lines.las")
tile_bytes=$(du -cb "$work"/root/data/als2004/repros/bin/*.bin | tail -n 1 | cut -f 1)
read -r s_wall s_cpu s_peak < <(repeated "$work/import" "$work/shuffled.las")
read -r m_wall m_cpu m_peak < <(repeated "$work/import" --memory-mb 100 "$work/lines.las")
read -r ms_wall ms_cpu ms_peak < <(repeated "$work/import" --memory-mb 100 "$work/shuffled.las")
read -r a_wall a_cpu _ < <(repeated dd if="$work/lines.las" of=/dev/null bs=4M status=none)
cat > "$work/write_tiles" <<SH
#!/usr/bin/env bash
dd if="$work/lines.las" of=/dev/null bs=4M status=none
exec dd if=/dev/zero of="$work/floor.bin" bs=1M count=$(( (tile_bytes + 1048575) / 1048576 )) status=none
SH
chmod +x "$work/write_tiles"
read -r b_wall b_cpu _ < <(repeated "$work/write_tiles")

mb=$(( $(stat -c %s "$work/lines.las") / 1048576 ))
printf '\n%-58s %8s %8s %8s\n' "run ($points points, $mb MB LAS, tiles $(( tile_bytes / 1048576 )) MB)" "wall s" "CPU s" "peak MB"
printf '%-58s %8s %8s %8s\n' "(a) read the file (dd)" "$a_wall" "$a_cpu" ""
printf '%-58s %8s %8s %8s\n' "(b) read the file and write the tiles' bytes (dd)" "$b_wall" "$b_cpu" ""
printf '%-58s %8s %8s %8s\n' "import, flight-line order" "$i_wall" "$i_cpu" "$i_peak"
printf '%-58s %8s %8s %8s\n' "import, shuffled (echoes sorted)" "$s_wall" "$s_cpu" "$s_peak"
printf '%-58s %8s %8s %8s\n' "import, flight-line order, --memory-mb 100" "$m_wall" "$m_cpu" "$m_peak"
printf '%-58s %8s %8s %8s\n' "import, shuffled, --memory-mb 100" "$ms_wall" "$ms_cpu" "$ms_peak"
awk -v i="$i_wall" -v s="$s_wall" -v b="$b_wall" \
  'BEGIN { printf "import / (b), wall: %.2f in flight-line order, %.2f shuffled (target 5)\n", i / b, s / b }'

laz=$here/../../shared/data/bcts_4.laz
if [ -f "$laz" ] && command -v node > /dev/null; then
  decoder=$here/../import/lazperf/lazcat.js
  read -r d_wall d_cpu d_peak < <(repeated node "$decoder" "$laz")
  # The survey lies outside the grid: the shift the import proposes brings it in.
  shift_option=$("$build/import/kuvo3-import" points --root "$work/probe" "$laz" 2>&1 | grep -o -- '--shift [-0-9.,]*' | head -n 1 || true)
  read -r l_wall l_cpu l_peak < <(repeated "$work/import" $shift_option "$laz")
  printf '%-58s %8s %8s %8s\n' "LAZ bcts_4.laz: decoding alone (node lazcat.js)" "$d_wall" "$d_cpu" "$d_peak"
  printf '%-58s %8s %8s %8s\n' "LAZ bcts_4.laz: import" "$l_wall" "$l_cpu" "$l_peak"
  awk -v l="$l_wall" -v d="$d_wall" 'BEGIN { printf "LAZ import / decoding alone, wall: %.2f (target 1.25)\n", l / d }'
else
  echo "LAZ: ../shared/data/bcts_4.laz or node is missing; the LAZ rows are left out"
fi

# The memory bound: with KUVO3_IMPORT_BENCH_MEMORY=1, a file ten times --memory-mb 100
# (36 million points, 1 GB), in flight-line order and shuffled.
if [ "${KUVO3_IMPORT_BENCH_MEMORY:-0}" = 1 ]; then
  rm -f "$work/lines.las" "$work/shuffled.las"
  "$build/bench/make_survey_las" "$work/big.las" 36000000 20 20
  rm -rf "$work/root"
  read -r g_wall g_cpu g_peak < <(timed "$work/import" --memory-mb 100 "$work/big.las")
  printf '%-58s %8s %8s %8s\n' "1 GB LAS, flight-line order, --memory-mb 100" "$g_wall" "$g_cpu" "$g_peak"
  "$build/bench/make_survey_las" "$work/big.las" 36000000 20 20 shuffled
  rm -rf "$work/root"
  read -r g_wall g_cpu g_peak < <(timed "$work/import" --memory-mb 100 "$work/big.las")
  printf '%-58s %8s %8s %8s\n' "1 GB LAS, shuffled, --memory-mb 100" "$g_wall" "$g_cpu" "$g_peak"
fi
