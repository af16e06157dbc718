#!/usr/bin/env bash
# From a LAZ survey file to results: kuvo3-import's points, dtm (from the ground points)
# and plots commands, then Steps 1-3 of kuvo3-cli on what they wrote. Skipped (77) when
# the sample file ../shared/data/bcts_4.laz (or $KUVO3_SHARED_DATA/bcts_4.laz) or the LAZ
# decoder is not there.
# Usage: import_sample_test.sh KUVO3_IMPORT KUVO3_CLI SOURCE_DIR
set -u
import=$(realpath "$1")
cli=$(realpath "$2")
source_dir=$(realpath "$3")
laz=${KUVO3_SHARED_DATA:-$source_dir/../shared/data}/bcts_4.laz
if [ ! -f "$laz" ]; then
    echo "skipped: no sample LAZ file at $laz"
    exit 77
fi
if [ ! -d "$source_dir/import/lazperf/node_modules/laz-perf" ] || ! command -v node >/dev/null; then
    echo "skipped: the LAZ decoder is not installed (tools/setup.sh)"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
shift_xy=1630022,6227040
failures=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }

"$import" points --root "$root" --shift $shift_xy "$laz" > "$work/points.out" || fail "points exits 0"
grep -q '^points read: 591489$' "$work/points.out" || fail "points read: $(cat "$work/points.out")"
grep -q '^pulses written: [1-9]' "$work/points.out" || fail "pulses written"
# Each tile holds the pulses whose first echo lies in it, and no other: the records of
# every tile file, read back, and their count per tile.
tile_counts=$(python3 - "$root/data/als2004/repros/bin" <<'PY'
import os, struct, sys
folder = sys.argv[1]
for name in sorted(os.listdir(folder)):
    column, row = (int(part) for part in name[:-len(".bin")].split("_"))
    with open(os.path.join(folder, name), "rb") as tile:
        data = tile.read()
    (count,) = struct.unpack_from("<i", data, 0)
    west, south = 2514000 + 100 * column, 6855000 + 100 * row
    outside = 0
    for k in range(count):
        x, y = struct.unpack_from("<dd", data, 4 + 100 * k + 44)
        if not (west <= x < west + 100 and south <= y < south + 100):
            outside += 1
    print(f"{name} {count} {outside}")
PY
)
[ "$(echo "$tile_counts" | awk '$3 != 0' | wc -l)" -eq 0 ] || fail "first echoes outside their tile: $tile_counts"
[ "$(echo "$tile_counts" | awk '{ n += $2 } END { print n }')" = \
  "$(sed -n 's/^pulses written: //p' "$work/points.out")" ] || fail "the tiles hold every pulse written"
# The survey's 400,981 pulses per tile, as the import of its first echoes files them.
[ "$(echo "$tile_counts" | awk '{ print $1, $2 }' | tr '\n' ' ')" = "010_020.bin 24469 010_021.bin 38612 010_022.bin 23369 011_020.bin 67397 011_021.bin 103912 011_022.bin 61826 012_020.bin 22421 012_021.bin 37509 012_022.bin 21466 " ] \
    || fail "pulses per tile: $(echo "$tile_counts" | awk '{ print $1, $2 }' | tr '\n' ' ')"
"$import" dtm --root "$root" --out dtm/ground.hdr --cell 1 --shift $shift_xy --from-ground "$laz" \
    > "$work/dtm.out" || fail "dtm exits 0"
grep -q '^terrain cells observed: [1-9]' "$work/dtm.out" || fail "terrain cells observed"

# One plot at the centre of every tile written, in the survey's own coordinates.
{
    echo "plot,east,north"
    n=0
    for tile in "$root"/data/als2004/repros/bin/*.bin; do
        name=$(basename "$tile" .bin)
        n=$((n + 1))
        echo "$n,$((2514000 + 10#${name%_*} * 100 + 50 - 1630022)),$((6855000 + 10#${name#*_} * 100 + 50 - 6227040))"
    done
} > "$work/plots.csv"
plots=$(($(wc -l < "$work/plots.csv") - 1))
"$import" plots --root "$root" --shift $shift_xy "$work/plots.csv" > /dev/null || fail "plots exits 0"
# The survey's coordinate system, from the GeoTIFF keys of the LAZ file, is recorded too.
[ "$(cat "$root/import.txt")" = "$(printf 'shift %s\r\ncrs EPSG:3005\r' $shift_xy)" ] \
    || fail "import.txt records the shift and the system: $(cat "$root/import.txt")"

"$cli" --root "$root" --dtm "$root/dtm/ground.hdr" > "$work/cli.out" 2> "$work/cli.err" || fail "Steps 1-3 exit 0"
grep -q 'Point falls outside Zmodel!' "$work/cli.err" && fail "the terrain model covers every tile"
[ "$(wc -l < "$root/data/kuvo3_alat_heights.txt")" -eq "$plots" ] || fail "one height per plot"
[ "$(wc -l < "$root/data/Regression_results.txt")" -eq $((plots + 1)) ] || fail "one results line per plot"
awk -F, 'NR > 1 && !($4 + 0 > 0 && $8 + 0 > 0) { bad = 1 } END { exit bad }' "$root/data/Regression_results.txt" \
    || fail "every plot has a volume and a diameter"

if [ $failures -ne 0 ]; then
    cat "$work"/*.out "$work/cli.err"
    exit 1
fi
echo "ok: $plots plots estimated from $laz"
