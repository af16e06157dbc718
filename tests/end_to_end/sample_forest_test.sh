#!/usr/bin/env bash
# End to end on a simulated forest: generate the small sample, run all three steps
# twice, and judge the results as a forester would.
# Usage: sample_forest_test.sh KUVO3_CLI KUVO3_SAMPLE
set -u
cli=$(realpath "$1")
sample=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passes=0

check() {  # check NAME CONDITION-RESULT(yes/no) [DETAIL]
    if [ "$2" = yes ]; then
        echo "ok: $1"
        passes=$((passes + 1))
    else
        echo "FAIL: $1 ${3:-}"
        failures=$((failures + 1))
    fi
}
yes_if() { if "$@"; then echo yes; else echo no; fi; }

root=$work/root
"$sample" --root "$root" --preset small --seed 7 > "$work/sample.log" || { cat "$work/sample.log"; exit 1; }

results=$root/data/Regression_results.txt
plots=$root/data/kuvo3_alat.txt

"$cli" --root "$root" --dtm "$root/dtm/sample.hdr" > "$work/out1" 2> "$work/err1"
check "the full run exits 0" "$(yes_if [ $? -eq 0 ])"
cp "$results" "$work/results1"
cp "$root/data/kuvo3_alat_heights.txt" "$work/heights1"
"$cli" --root "$root" --dtm "$root/dtm/sample.hdr" > "$work/out2" 2> "$work/err2"
check "a second run exits 0" "$(yes_if [ $? -eq 0 ])"
check "the results are deterministic" "$(yes_if cmp -s "$results" "$work/results1")"
check "the plot heights are deterministic" "$(yes_if cmp -s "$root/data/kuvo3_alat_heights.txt" "$work/heights1")"
check "the messages are deterministic" "$(yes_if cmp -s "$work/err1" "$work/err2")"

plot_lines=$(grep -c . "$plots")
check "every plot gets exactly one results line" "$(yes_if [ "$(($(wc -l < "$results") - 1))" -eq "$plot_lines" ])"
check "every plot gets exactly one heights line" "$(yes_if [ "$(wc -l < "$root/data/kuvo3_alat_heights.txt")" -eq "$plot_lines" ])"
check "the header line" "$(yes_if [ "$(head -n 1 "$results")" = "$(printf 'Plot_ID, X, Y, Vol, G, N, HGM, DGM\r')" ])"
check "every line ends with CR LF" "$(yes_if [ "$(grep -c $'\r$' "$results")" -eq "$(wc -l < "$results")" ])"
check "the results are in plot file order" \
    "$(yes_if [ "$(tail -n +2 "$results" | cut -d, -f1 | sed 's/^0*//')" = "$(cut -d, -f1 "$plots" | tr -d '\r')" ])"
check "every data line has nine fields, the last empty" \
    "$(yes_if awk -F, 'NR > 1 && (NF != 9 || $9 != "\r") { bad = 1 } END { exit bad }' "$results")"

# Mature stands: the estimates against the simulated trees. Plot numbers that stand on
# two lines gather both centres and are left out.
truth=$root/truth/plots_truth.csv
report=$(tr -d '\r' < "$results" | awk -F, -v truth="$truth" '
    BEGIN {
        while ((getline line < truth) > 0) {
            split(line, t, ",")
            if (t[4] == "mature") { hgm[t[2] "," t[3]] = t[6] }
        }
    }
    NR > 1 { seen[$1 + 0]++; row[NR] = $0 }
    END {
        for (i in row) {
            split(row[i], f, ",")
            key = f[2] "," f[3]
            if (!(key in hgm) || seen[f[1] + 0] > 1) continue
            n++
            ok = f[7] != "" && (f[7] - hgm[key]) <= 3 && (hgm[key] - f[7]) <= 3 &&
                 f[4] > 50 && f[4] < 600 && f[5] > 5 && f[5] < 60 && f[6] > 100 && f[6] < 3000 &&
                 f[8] > 10 && f[8] < 50
            if (!ok) { bad++; printf "  plot %s: Vol %s G %s N %s HGM %s (trees %s) DGM %s\n", f[1], f[4], f[5], f[6], f[7], hgm[key], f[8] }
        }
        printf "%d %d\n", n, bad
    }')
summary=$(printf '%s\n' "$report" | tail -n 1)
mature=${summary% *}
implausible=${summary#* }
check "the sample has mature-stand plots" "$(yes_if [ "$mature" -ge 3 ])" "($mature)"
check "mature-stand estimates are plausible and HGM lies within 3 m of the trees' HGM" \
    "$(yes_if [ "$implausible" -eq 0 ])" "$(printf '\n%s' "$report")"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
