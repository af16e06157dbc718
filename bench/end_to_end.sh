#!/usr/bin/env bash
# End-to-end timings of the batch command against floors measured in the same run.
# Usage: bench/end_to_end.sh [BUILD_DIR]   (default: build; needs kuvo3-cli and kuvo3-sample)
# Input sets are generated once with kuvo3-sample and kept under bench/.data (git-ignored).
# Every figure is the median of 5 runs with a warm page cache (the (d) rows: one run);
# peak RSS from /usr/bin/time. On a shared, loaded machine compare the CPU columns too.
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

# measure 'COMMAND': runs it once to warm the page cache, then $runs times; sets wall and
# cpu (user + system) to the medians in seconds and peak to the largest resident size in MB.
measure() {
    if [ "$runs" -gt 1 ]; then bash -c "$1" > /dev/null 2>&1 || true; fi
    local walls=() cpus=() peaks=() w u s m
    for _ in $(seq "$runs"); do
        /usr/bin/time -f '%e %U %S %M' -o "$data/.time" bash -c "$1" > /dev/null 2>&1 || true
        read -r w u s m < <(tail -n 1 "$data/.time")
        walls+=("$w"); cpus+=("$(echo "$u + $s" | bc)"); peaks+=("$m")
    done
    median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.2f", v[int((NR + 1) / 2)] }'; }
    wall=$(median "${walls[@]}")
    cpu=$(median "${cpus[@]}")
    peak=$(printf '%s\n' "${peaks[@]}" | sort -g | tail -n 1 | awk '{ printf "%.0f", $1 / 1024 }')
}

ratio() { if [ "$(echo "$2 > 0" | bc)" = 1 ]; then echo "scale=2; $1 / $2" | bc | sed 's/^\./0./'; else echo "n/a"; fi; }
export cli

step3() { echo "\"$cli\" --root \"$1\" --dtm \"$1/dtm/sample.hdr\" --step3 ${2:-}"; }
cat_each() { tiles_of "$1" > "$data/.each"; echo "xargs cat < \"$data/.each\" > /dev/null"; }
cat_distinct() { tiles_of "$1" | sort -u > "$data/.distinct"; echo "xargs cat < \"$data/.distinct\" > /dev/null"; }

echo "Medians of $runs runs, page cache warm; wall and CPU (user + system) seconds; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)."
echo
printf '| case | wall s | CPU s | peak RSS MB | no-cache floor wall / CPU s | distinct floor wall / CPU s | wall / no-cache | CPU / no-cache | wall / distinct | CPU / distinct |\n'
printf '|---|---|---|---|---|---|---|---|---|---|\n'
row() {  # row NAME ROOT
    measure "$(step3 "$2")"; local t=$wall tc=$cpu m=$peak
    measure "$(cat_each "$2")"; local n=$wall nc=$cpu
    measure "$(cat_distinct "$2")"; local d=$wall dc=$cpu
    printf '| %s | %s | %s | %s | %s / %s | %s / %s | %s | %s | %s | %s |\n' "$1" "$t" "$tc" "$m" "$n" "$nc" "$d" "$dc" \
        "$(ratio "$t" "$n")" "$(ratio "$tc" "$nc")" "$(ratio "$t" "$d")" "$(ratio "$tc" "$dc")"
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
    runs=1 measure "$(step3 "$data/b")"
    printf '| (d) tiles of (b), %s plots, default cache | %s | %s | %s | | | | | | |\n' "$n" "$wall" "$cpu" "$peak"
    runs=1 measure "$(step3 "$data/b" "--tile-cache-mb 100")"
    printf '| (d) tiles of (b), %s plots, --tile-cache-mb 100 | %s | %s | %s | | | | | | |\n' "$n" "$wall" "$cpu" "$peak"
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
measure "\"$cli\" --root \"$raster\" --dtm \"$raster/dtm/big.hdr\" --step2"; t=$wall; tc=$cpu; m=$peak
measure "python3 -c 'import sys; b = open(sys.argv[1], \"rb\").read()' \"$raster/dtm/big.bin\""; f=$wall; fc=$cpu
measure "python3 -c 'import sys'"; f=$(echo "$f - $wall" | bc); fc=$(echo "$fc - $cpu" | bc)
measure "cat \"$raster/dtm/big.bin\" > /dev/null"; c=$wall; cc=$cpu
printf '| (e) Step 1, 10,000 x 10,000 raster | %s | %s | %s | fresh memory %s / %s | cat %s / %s | %s (fresh) | %s (fresh) | %s (cat) | %s (cat) |\n' \
    "$t" "$tc" "$m" "$f" "$fc" "$c" "$cc" "$(ratio "$t" "$f")" "$(ratio "$tc" "$fc")" "$(ratio "$t" "$c")" "$(ratio "$tc" "$cc")"
