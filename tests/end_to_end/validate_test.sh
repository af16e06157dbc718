#!/usr/bin/env bash
# The batch command's validation mode as a user runs it: no step runs, no --dtm is
# needed, the table on standard output, the report files, and the usage errors.
# Usage: validate_test.sh KUVO3_CLI
set -u
cli=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"
has() { grep -qF -- "$1" "$2" && echo yes || echo no; }

root=$work/root
mkdir -p "$root/data"
printf 'Plot_ID, X, Y, Vol, G, N, HGM, DGM\r\n001,1.00,2.00,110.0,20.0,1000,18.0,20.0,\r\n002,1.00,2.00,90.0,18.0,800,12.0,15.0,\r\n002,1.00,2.00,95.0,18.0,-7584,12.0,15.0,\r\n' \
    > "$root/data/Regression_results.txt"
printf '\xef\xbb\xbfplot,"volume, m3/ha",hgm_m,n_ha\r\n1,100,17,900\r\n2,100,12,700\r\n3,50,10,400\r\n' > "$work/field.csv"

# The results file and the report folder default to the root.
"$cli" --root "$root" --validate "$work/field.csv" --columns 'Vol=volume, m3/ha' > "$work/out" 2> "$work/err"
check "a comma inside a column name splits the mapping: usage error" 2 $?

"$cli" --root "$root" --validate "$work/field.csv" --id plot --columns 'HGM=hgm_m,N=n_ha' > "$work/out" 2> "$work/err"
check "validation exits 0" 0 $?
check "no messages" "" "$(cat "$work/err")"
check "the table's head" yes "$(head -n 1 "$work/out" | grep -q '^attribute  unit' && echo yes || echo no)"
check "the N line shows the negative bias" yes "$(grep -E '^N +stems/ha +2 +800\.00 +-3292\.00' "$work/out" > /dev/null && echo yes || echo no)"
check "the repeated plot is reported" yes "$(has 'several lines (2)' "$work/out")"
check "the negative estimate is reported" yes "$(has '1 of 2 estimates are negative (lowest -7584.0 stems/ha)' "$work/out")"
check "accuracy.csv" "$(printf 'attribute,n,observed_mean,estimated_mean,bias,bias_pct,rmse,rmse_pct,r2,left_out\r\nN,2,800.000,-3292.000,-4092.000,-511.50,5858.099,732.26,-3430.7328,1\r\nHGM,2,14.500,15.000,0.500,3.45,0.707,4.88,0.9200,1\r\n')" \
    "$(cat "$root/validation/accuracy.csv")"
check "report.html" yes "$([ -s "$root/validation/report.html" ] && echo yes || echo no)"
check "pictures" "residuals_hgm.png residuals_n.png scatter_hgm.png scatter_n.png" \
    "$(cd "$root/validation" && ls *.png | tr '\n' ' ' | sed 's/ $//')"
check "no step ran" "no" "$([ -e "$root/data/kuvo3_alat_heights.txt" ] && echo yes || echo no)"

# Other files and folders by option.
"$cli" --validate "$work/field.csv" --results "$root/data/Regression_results.txt" --report-dir "$work/rep" \
    --columns 'N=n_ha' > "$work/out" 2> "$work/err"
check "without field HGM the residuals are drawn against each attribute" yes "$(has 'Without a field HGM' "$work/out")"
check "--results and --report-dir" yes "$([ -s "$work/rep/report.html" ] && [ -s "$work/rep/residuals_n.png" ] && echo yes || echo no)"

# Failures and usage errors.
"$cli" --root "$root" --validate "$work/field.csv" --columns 'HGM=height' > /dev/null 2> "$work/err"
check "a misnamed column exits 1" 1 $?
check "the message names the column and the columns present" yes \
    "$(has 'no column "height" (named for HGM); its columns are: "plot", "volume, m3/ha", "hgm_m", "n_ha".' "$work/err")"
"$cli" --root "$root" --validate "$work/missing.csv" > /dev/null 2> "$work/err"
check "a missing field table exits 1" 1 $?
check "the message names it" yes "$(has "$work/missing.csv" "$work/err")"
"$cli" --root "$root" --validate "$work/field.csv" --dtm "$root/x.hdr" > /dev/null 2>&1
check "--validate with --dtm is a usage error" 2 $?
"$cli" --root "$root" --validate "$work/field.csv" --step3 > /dev/null 2>&1
check "--validate with --step3 is a usage error" 2 $?
"$cli" --root "$root" --dtm "$root/x.hdr" --columns 'HGM=hgm_m' > /dev/null 2>&1
check "--columns without --validate is a usage error" 2 $?
"$cli" --root "$root" > /dev/null 2> "$work/err"
check "neither --dtm nor --validate is a usage error" 2 $?
check "it asks for --dtm" yes "$(has '--dtm is required' "$work/err")"

finish_checks
