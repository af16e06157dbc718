#!/usr/bin/env bash
# A map in 3 parts on a one-node Slurm, through tools/cluster/submit-map.sh: the joined
# mosaic must equal a single run's map; a part cancelled mid-run and submitted again
# must give the same mosaic; a part run again gives identical files.
#
# Usage: cluster_map_test.sh map KUVO3_CLI KUVO3_SAMPLE   the real maps of a generated sample
#        cluster_map_test.sh stand-in STAND_IN_CLI       the scheduler path with a stand-in command
#
# Starts its own cluster (tools/cluster/local-slurm.sh) in a temporary folder and stops it
# at the end, also when a check fails. Exit 77 (skipped, with the reason) when Slurm cannot
# start here: not root, or the Slurm and munge packages are missing.
set -uo pipefail

mode=${1:?mode: map or stand-in}
cli=$(realpath "${2:?the batch command}")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tools=$(cd "$here/../../tools/cluster" && pwd)
export KUVO3_CLI=$cli
export KUVO3_POLL_SECONDS=0.5

work=$(mktemp -d "${TMPDIR:-/tmp}/kuvo3-cluster-test.XXXXXX")
export KUVO3_SLURM_DIR=$work/slurm
cleanup() {
  bash "$tools/local-slurm.sh" stop
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

failures=0
check() {  # check NAME yes|no [DETAIL]
  if [ "$2" = yes ]; then echo "ok: $1"; else echo "FAIL: $1 ${3:-}"; failures=$((failures + 1)); fi
}
yes_if() { if "$@"; then echo yes; else echo no; fi; }
fails() { ! "$@" >/dev/null 2>&1; }
now() { date +%s.%N; }
took() { awk -v s="$1" -v e="$(now)" 'BEGIN { printf "%.1f s", e - s }'; }
show_logs() {
  for f in "$1"/logs/*.out; do [ -f "$f" ] && { echo "--- $f"; tail -n 20 "$f"; }; done
}

# --- the cluster
t=$(now)
bash "$tools/local-slurm.sh" start >"$work/start.out" 2>"$work/start.err"
status=$?
if [ "$status" -eq 3 ]; then
  echo "SKIPPED: Slurm cannot start here: $(sed 's/^local-slurm: //' "$work/start.err")"
  exit 77
fi
if [ "$status" -ne 0 ]; then
  echo "FAIL: the one-node Slurm did not start (exit $status):"
  cat "$work/start.err"
  for f in "$KUVO3_SLURM_DIR"/*.log "$KUVO3_SLURM_DIR"/munge/*.log; do
    [ -f "$f" ] && { echo "--- $f"; tail -n 20 "$f"; }
  done
  exit 1
fi
export SLURM_CONF=$KUVO3_SLURM_DIR/slurm.conf
echo "timing: the one-node Slurm started in $(took "$t")"

# --- what the modes differ in: the input, the files of a part, and how two maps compare
root=$work/root
cell=20
case $mode in
  stand-in)
    mkdir -p "$root"
    header=$root/area.hdr
    touch "$header"
    part_files=(rows.txt)
    slow_part=(STAND_IN_PAUSE=2:20)
    # The stand-in writes its file under a temporary name first.
    writing() { [ -e "$1/rows.txt.partial" ]; }
    same_map() { cmp -s "$1/rows.txt" "$2/rows.txt"; }
    sound_file() { [ "$(wc -l <"$1")" -eq 4 ]; }
    ;;
  map)
    sample=$(realpath "${3:?the sample generator}")
    for tool in gdalinfo gdal_translate; do
      command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (tools/setup.sh installs gdal-bin)"; exit 1; }
    done
    # The small sample with a third row of tiles, so that each part gets one.
    "$sample" --root "$root" --preset small --seed 7 --tiles-y 3 >"$work/sample.log" 2>&1 || { cat "$work/sample.log"; exit 1; }
    header=$root/dtm/sample.hdr
    cell=10
    part_files=(Vol.tif G.tif N.tif HGM.tif DGM.tif pulses.tif map_summary.csv Vol.png G.png N.png HGM.png DGM.png)
    slow_part=()
    # A part makes its files in a set folder of its own before it puts them in place.
    writing() { compgen -G "$1/.sets/set-*/${part_files[0]}" >/dev/null; }
    sound_file() { [[ $1 == *.txt ]] || gdalinfo -checksum "$1" >/dev/null 2>&1; }
    # Pixel for pixel: every attribute's raster decoded to raw Float32, and its grid.
    same_map() {
      local a single joined
      for a in Vol G N HGM DGM pulses; do
        single=$1/$a.tif joined=$2/$a.vrt
        [ -f "$single" ] && [ -f "$joined" ] || { echo "  missing $single or $joined"; return 1; }
        gdal_translate -q -of ENVI "$single" "$work/single-$a.raw" || return 1
        gdal_translate -q -of ENVI "$joined" "$work/joined-$a.raw" || return 1
        cmp -s "$work/single-$a.raw" "$work/joined-$a.raw" || { echo "  $a: the pixels differ"; return 1; }
        diff <(gdalinfo "$single" | grep -E '^(Size is|Origin|Pixel Size)') \
          <(gdalinfo "$joined" | grep -E '^(Size is|Origin|Pixel Size)') >/dev/null ||
          { echo "  $a: the grids differ"; return 1; }
        rm -f "$work/single-$a.raw"* "$work/joined-$a.raw"*
      done
    }
    ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac

part_sound() {  # part_sound DIR: every file of a part under its own name is whole
  local f
  for f in "${part_files[@]}"; do [ ! -e "$1/$f" ] || sound_file "$1/$f" || return 1; done
}
part_complete() {  # part_complete DIR: every file of a part is there under its own name
  local f
  for f in "${part_files[@]}"; do [ -f "$1/$f" ] || return 1; done
}

# --- a single run
t=$(now)
"$cli" --root "$root" --dtm "$header" --map --cell "$cell" --maps-dir "$work/single" \
  >"$work/single.out" 2>"$work/single.err"
check "a single run makes the map" "$(yes_if [ $? -eq 0 ])" "$(tail -n 3 "$work/single.err")"
echo "timing: the single run took $(took "$t")"

# --- 3 parts through the scheduler
t=$(now)
bash "$tools/submit-map.sh" --wait --cell "$cell" "$root" "$header" "$work/maps" 3 >"$work/submit.out" 2>"$work/submit.err"
status=$?
check "submit-map.sh --wait exits 0 once the parts are joined" "$(yes_if [ $status -eq 0 ])" \
  "(exit $status: $(cat "$work/submit.err"))"
check "it prints the job ids" "$(yes_if grep -Eq '^parts job [0-9]+$' "$work/submit.out")"
check "the joined mosaic equals the single run's map" "$(yes_if same_map "$work/single" "$work/maps")"
echo "timing: 3 parts and the join through Slurm took $(took "$t")"
[ "$failures" -eq 0 ] || show_logs "$work/maps"

# --- a finished part run again gives identical files
cp -r "$work/maps/part-1-of-3" "$work/part-1-before"
"$cli" --root "$root" --dtm "$header" --map --cell "$cell" --maps-dir "$work/maps" --part 1/3 --jobs 1 \
  >/dev/null 2>&1
check "a finished part run again exits 0" "$(yes_if [ $? -eq 0 ])"
same=yes
for f in "${part_files[@]}"; do cmp -s "$work/part-1-before/$f" "$work/maps/part-1-of-3/$f" || same=no; done
check "a finished part run again gives identical files" "$same"

# --- a part cancelled mid-run, then submitted again
t=$(now)
env "${slow_part[@]}" bash "$tools/submit-map.sh" --cell "$cell" "$root" "$header" "$work/cancel" 3 \
  >"$work/cancel.out" 2>"$work/cancel.err"
array_job=$(sed -n 's/^parts job //p' "$work/cancel.out")
join_job=$(sed -n 's/^join job //p' "$work/cancel.out")
# Cancel part 2 while its files are being written: once the first one is there, not yet
# in place.
for ((i = 0; i < 1200; i++)); do
  writing "$work/cancel/part-2-of-3" && break
  sleep 0.05
done
check "part 2 starts writing its files" "$(yes_if writing "$work/cancel/part-2-of-3")"
scancel "${array_job}_2"
join_state=
for ((i = 0; i < 300; i++)); do
  join_state=$(scontrol show job -o "$join_job" 2>/dev/null | sed -n 's/.*JobState=\([^ ]*\).*/\1/p')
  case $join_state in PENDING | RUNNING | "") sleep 0.2 ;; *) break ;; esac
done
check "the join is cancelled, not run, when a part is cancelled" "$(yes_if [ "$join_state" = CANCELLED ])" \
  "(state: ${join_state:-gone})"
# Wait for the other parts so that the cancelled one is the only one missing.
for ((i = 0; i < 600; i++)); do
  [ -z "$(squeue -h -j "$array_job" 2>/dev/null)" ] && break
  sleep 0.2
done
check "part 2 was cancelled mid-run: its files are not all there" \
  "$(yes_if fails part_complete "$work/cancel/part-2-of-3")"
check "the cancelled part left no half-written file under a final name" \
  "$(yes_if part_sound "$work/cancel/part-2-of-3")"
check "joining without the cancelled part fails" \
  "$(yes_if fails "$cli" --maps-dir "$work/cancel" --join-parts)"
echo "timing: submitting, cancelling part 2 mid-run and the other parts took $(took "$t")"

t=$(now)
bash "$tools/submit-map.sh" --wait --only 2 --cell "$cell" "$root" "$header" "$work/cancel" 3 \
  >"$work/again.out" 2>"$work/again.err"
status=$?
check "submitting part 2 again exits 0 once joined" "$(yes_if [ $status -eq 0 ])" "(exit $status: $(cat "$work/again.err"))"
check "the mosaic after the resubmitted part equals the single run's map" \
  "$(yes_if same_map "$work/single" "$work/cancel")"
echo "timing: part 2 again and the join took $(took "$t")"

# --- a failing part makes submit-map.sh --wait fail, naming the part
bash "$tools/submit-map.sh" --wait --only 3 --cell "$cell" "$root" "$work/no-such.hdr" "$work/failing" 3 \
  >"$work/failing.out" 2>"$work/failing.err"
status=$?
check "a failing part makes submit-map.sh --wait exit non-zero" "$(yes_if [ $status -ne 0 ])"
check "and it names the part to run again" "$(yes_if grep -q -- '--only 3' "$work/failing.err")" \
  "$(cat "$work/failing.err")"

[ "$failures" -eq 0 ] || show_logs "$work/cancel"

# --- the one-node cluster stops exactly the daemons it started
pids=$(bash "$tools/local-slurm.sh" status | sed -n 's/.*: running, pid //p')
check "status names the three daemons' pids" "$(yes_if [ "$(wc -w <<<"$pids")" -eq 3 ])" "($pids)"
bash "$tools/local-slurm.sh" stop 2>/dev/null
gone=yes
for pid in $pids; do [ ! -d "/proc/$pid" ] || gone=no; done
check "stop ends those daemons" "$gone"
check "status then reports the cluster down" "$(yes_if fails bash "$tools/local-slurm.sh" status)"
if [ "$mode" = stand-in ] && command -v setpriv >/dev/null; then
  # The other user may not be able to reach this checkout (a clone in a private folder):
  # it runs a copy of the script from a folder it can read.
  open_dir=$(mktemp -d)
  chmod 755 "$open_dir"
  install -m 755 "$tools/local-slurm.sh" "$open_dir/local-slurm.sh"
  KUVO3_SLURM_DIR=$open_dir/slurm setpriv --reuid=65534 --regid=65534 --clear-groups \
    bash "$open_dir/local-slurm.sh" start >/dev/null 2>"$work/not-root.err"
  status=$?
  rm -rf "$open_dir"
  check "start by another user than root exits 3 (cannot start here)" "$(yes_if [ $status -eq 3 ])"
  check "and says why" "$(yes_if grep -q 'must run as root' "$work/not-root.err")"
fi

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
