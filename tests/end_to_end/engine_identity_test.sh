#!/usr/bin/env bash
# The batch command gives the same status lines, messages, exit code and files whatever
# its --jobs and --tile-cache-mb: one thread without a tile cache against the defaults
# and a few other settings, on a simulated forest with awkward plot lines added.
# Usage: engine_identity_test.sh KUVO3_CLI KUVO3_SAMPLE
set -u
cli=$(realpath "$1")
sample=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

root=$work/root
"$sample" --root "$root" --preset small --seed 3 > "$work/sample.log" || { cat "$work/sample.log"; exit 1; }
plots=$root/data/kuvo3_alat.txt
tiles=$root/data/als2004/repros/bin
first_tile=$(ls "$tiles" | head -n 1)
col=${first_tile:0:3}; row=${first_tile:4:3}
x0=$((2514000 + 10#$col * 100)); y0=$((6855000 + 10#$row * 100))

# A bad tile between good ones (its neighbour to the west cut short), a missing tile,
# a plot outside the grid, the first tile again far down the file, a repeated plot
# number, a centre outside the terrain model, and a malformed record at the end.
bad_col=$(printf '%03d' $((10#$col - 1)))
head -c 333 "$tiles/$first_tile" > "$tiles/${bad_col}_${row}.bin"
{
    cat "$plots"
    printf '901,%s.5,%s.5\r\n' $((x0 - 50)) $((y0 + 50))
    printf '902,%s,%s\r\n' $((x0 - 150)) $((y0 + 50))
    printf '903,2513000,6855000\r\n'
    head -n 1 "$plots"
    printf '904,%s.25,%s.75\r\n' $((x0 + 30)) $((y0 + 60))
    printf '901,%s,%s\r\n' $((x0 + 70)) $((y0 + 20))
    printf '905,%s,%s\r\n' $((x0 + 1)) $((y0 + 1))
    printf '906,abc,1\r\n'
    printf '907,%s,%s\r\n' $((x0 + 50)) $((y0 + 50))
} > "$work/plots"
cp "$work/plots" "$plots"

run() {  # run NAME ARGS...: keeps stdout, stderr, exit codes and both files under NAME
    # Step 2 and Step 3 apart: the malformed record ends Step 2 before Step 3 would start.
    local name=$1; shift
    rm -f "$root/data/Regression_results.txt" "$root/data/kuvo3_alat_heights.txt"
    "$cli" --root "$root" --dtm "$root/dtm/sample.hdr" --step2 "$@" > "$work/$name.out" 2> "$work/$name.err"
    echo $? > "$work/$name.code"
    "$cli" --root "$root" --dtm "$root/dtm/sample.hdr" --step3 "$@" >> "$work/$name.out" 2>> "$work/$name.err"
    echo $? >> "$work/$name.code"
    cp "$root/data/Regression_results.txt" "$work/$name.results"
    cp "$root/data/kuvo3_alat_heights.txt" "$work/$name.heights"
}

run base --jobs 1 --tile-cache-mb 0
[ "$(cat "$work/base.code" | tr '\n' ' ')" = "1 1 " ] || { echo "FAIL: the malformed record should end the run with exit 1"; failures=$((failures + 1)); }
grep -q "is too short" "$work/base.err" || { echo "FAIL: the cut tile shows no message"; failures=$((failures + 1)); }
[ "$(grep -c . "$work/base.results")" -ge 20 ] || { echo "FAIL: too few results lines"; failures=$((failures + 1)); }

for setting in "defaults" "--jobs 2 --tile-cache-mb 0" "--jobs 3 --tile-cache-mb 1" "--jobs 1"; do
    name=$(echo "$setting" | tr -c 'a-z0-9' '_')
    if [ "$setting" = defaults ]; then run "$name"; else run "$name" $setting; fi
    for part in out err code results heights; do
        if cmp -s "$work/base.$part" "$work/$name.$part"; then
            echo "ok: $setting: $part identical"
        else
            echo "FAIL: $setting: $part differs from --jobs 1 --tile-cache-mb 0"
            diff <(cat -A "$work/base.$part") <(cat -A "$work/$name.$part") | head -n 6
            failures=$((failures + 1))
        fi
    done
done

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "all identical"
