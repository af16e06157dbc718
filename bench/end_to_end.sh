#!/usr/bin/env bash
# End-to-end timings of the batch command against floors measured in the same run.
# Usage: bench/end_to_end.sh [BUILD_DIR]   (default: build; needs kuvo3-cli and kuvo3-sample)
# Input sets are generated once with kuvo3-sample and kept under bench/.data (git-ignored).
# Every figure is the median of 5 runs with a warm page cache; peak RSS from /usr/bin/time.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
cli=$build/kuvo3-cli
sample=$build/kuvo3-sample
data=$here/.data
runs=5
mkdir -p "$data"

# gen NAME TILES_X TILES_Y DENSITY: a simulated forest (tiles from 010_020 on).
gen() {
    local root=$data/$1
    if [ ! -f "$root/.complete" ]; then
        rm -rf "$root"
        "$sample" --root "$root" --tiles-x "$2" --tiles-y "$3" --pulses-per-m2 "$4" --plots-per-tile 1 \
            --cell-size 2 --seed 1 > /dev/null
        touch "$root/.complete"
    fi
}

# plots ROOT COUNT TILES_X TILES_Y ORDER SEED: writes the plot location file. ORDER random:
# COUNT plots in random tiles; pertile: one plot in every tile, in row order.
plots() {
    awk -v n="$2" -v tx="$3" -v ty="$4" -v order="$5" -v seed="$6" 'BEGIN {
        srand(seed)
        if (order == "pertile") n = tx * ty
        for (i = 0; i < n; i++) {
            t = (order == "pertile") ? i : int(rand() * tx * ty)
            c = 10 + t % tx; r = 20 + int(t / tx)
            x = 2514000 + c * 100 + 12 + rand() * 76
            y = 6855000 + r * 100 + 12 + rand() * 76
            printf "%d,%.2f,%.2f\r\n", i + 1, x, y
        }
    }' > "$1/data/kuvo3_alat.txt"
}

# tiles_of ROOT: the tile file of every plot line, in file order.
tiles_of() {
    awk -F, -v dir="$1/data/als2004/repros/bin" '{
        printf "%s/%03d_%03d.bin\n", dir, int(($2 - 2514000) / 100), int(($3 - 6855000) / 100)
    }' "$1/data/kuvo3_alat.txt"
}

# seconds CMD...: the median wall time of $runs runs, after one warm-up run.
seconds() {
    "$@" > /dev/null 2>&1 || true
    local times=()
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s.%N)
        "$@" > /dev/null 2>&1 || true
        end=$(date +%s.%N)
        times+=("$(echo "$end - $start" | bc)")
    done
    printf '%s\n' "${times[@]}" | sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", v[int((NR + 1) / 2)] }'
}

# peak_mb CMD...: the peak resident memory of one run, in MB.
peak_mb() {
    /usr/bin/time -f '%M' -o "$data/.rss" "$@" > /dev/null 2>&1 || true
    awk '{ printf "%.0f", $1 / 1024 }' "$data/.rss"
}

step3() { "$cli" --root "$1" --dtm "$1/dtm/sample.hdr" --step3; }
cat_each() { tiles_of "$1" | xargs cat > /dev/null; }
cat_distinct() { tiles_of "$1" | sort -u | xargs cat > /dev/null; }
ratio() { echo "scale=2; $1 / $2" | bc | sed 's/^\./0./'; }

printf '| case | time s | peak RSS MB | no-cache floor s | distinct floor s | time / no-cache | time / distinct |\n'
printf '|---|---|---|---|---|---|---|\n'
row() {  # row NAME ROOT
    local t m nc d
    t=$(seconds step3 "$2")
    m=$(peak_mb step3 "$2")
    nc=$(seconds cat_each "$2")
    d=$(seconds cat_distinct "$2")
    printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$1" "$t" "$m" "$nc" "$d" "$(ratio "$t" "$nc")" "$(ratio "$t" "$d")"
}

gen a 3 3 25
plots "$data/a" 31 3 3 random 1
row "(a) 9 tiles x 25/m2, 31 plots" "$data/a"

gen b 8 8 25
plots "$data/b" 256 8 8 random 2
row "(b) 64 tiles x 25/m2, 256 plots, random order" "$data/b"

gen c 8 8 5
plots "$data/c" 64 8 8 pertile 3
row "(c) 64 tiles x 5/m2, one plot per tile" "$data/c"

for n in 20 2000; do
    plots "$data/b" "$n" 8 8 random 4
    printf '| (d) tiles of (b), %s plots | %s | %s | | | | |\n' "$n" "$(seconds step3 "$data/b")" "$(peak_mb step3 "$data/b")"
done

# (e) Step 1 on a 10,000 x 10,000 raster (400 MB of zeros), with an empty plot file.
raster=$data/e
if [ ! -f "$raster/.complete" ]; then
    mkdir -p "$raster/dtm" "$raster/data"
    printf '10000\r\n10000\r\n2514000\r\n6955000\r\n1\r\n-9999\r\nbig.bin\r\n' > "$raster/dtm/big.hdr"
    head -c 400000000 /dev/zero > "$raster/dtm/big.bin"
    : > "$raster/data/kuvo3_alat.txt"
    touch "$raster/.complete"
fi
step1() { "$cli" --root "$raster" --dtm "$raster/dtm/big.hdr" --step2; }
fresh() { python3 -c 'import sys; b = open(sys.argv[1], "rb").read(); assert len(b) > 0' "$raster/dtm/big.bin"; }
python_start() { python3 -c 'import sys'; }
t=$(seconds step1)
m=$(peak_mb step1)
f=$(echo "$(seconds fresh) - $(seconds python_start)" | bc)
c=$(seconds cat "$raster/dtm/big.bin")
printf '| (e) Step 1, 10,000 x 10,000 raster | %s | %s | fresh memory %s | cat %s | %s (fresh) | %s (cat) |\n' \
    "$t" "$m" "$f" "$c" "$(ratio "$t" "$f")" "$(ratio "$t" "$c")"
