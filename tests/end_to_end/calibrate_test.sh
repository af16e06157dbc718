#!/usr/bin/env bash
# Local models as a forester uses them, on a simulated forest of 160 field plots: Step 3
# writes the plots' features, --calibrate fits the models to the field truth and writes
# the models file, and --models makes Step 3 use them. The fixed coefficients written as a
# models file give the very same results file; bad input is refused with a message.
# Usage: calibrate_test.sh KUVO3_CLI KUVO3_SAMPLE
set -u
cli=$(realpath "$1")
sample=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"
has() { grep -qF -- "$1" "$2" && echo yes || echo no; }

root=$work/forest
"$sample" --root "$root" --seed 11 --tiles-x 4 --tiles-y 4 --plots-per-tile 10 > /dev/null
dtm=$root/dtm/sample.hdr
results=$root/data/Regression_results.txt
features=$root/data/kuvo3_features.csv
columns=Vol=vol_m3ha,G=g_m2ha,N=n_ha,HGM=hgm_m,DGM=dgm_cm

"$cli" --root "$root" --dtm "$dtm" --step3 > /dev/null 2>&1
check "Step 3 with the fixed models" 0 $?
cp "$results" "$work/fixed_results.txt"

# Features: one line per results line, the same plots in the same order.
"$cli" --root "$root" --dtm "$dtm" --step3 --features "$features" > /dev/null 2>&1
check "Step 3 with --features" 0 $?
check "the features file's header" "plot,X,Y,n_first,n_last,hf_mean,hl_mean,hl_cv,f_cover,l_cover,hf05,hf20,hf50,hf60,hf80,pf50,hl70,pl70" \
    "$(head -n 1 "$features")"
check "a features line per results line, same plots" "$(tail -n +2 "$results" | cut -d, -f1 | sed 's/^0*//')" \
    "$(tail -n +2 "$features" | cut -d, -f1)"
check "--features leaves the results file as it was" "" "$(cmp "$results" "$work/fixed_results.txt")"

# The fixed models as a models file: the same results, byte for byte.
cat > "$work/fixed.txt" <<'MODELS'
# The fixed models, written out.
[Vol]
form = ln(Vol) = b0 + b1 ln(hf50) + b2 sqrt(f_cover) + b3 ln(hl_mean) + b4 ln(l_cover)
b0 = 0.788
b1 = 0.704
b2 = 1.09
b3 = 0.735
b4 = 0.267
variance = 0.03668
[G]
form = sqrt(G) = b0 + b1 ln(hf_mean) + b2 f_cover + b3 sqrt(l_cover) + b4 1/hf05
b0 = -0.795
b1 = 1.329
b2 = 1.342
b3 = 2.27
b4 = -1.773
variance = 0.16186
[N]
form = N = b0 + b1 l_cover^2 + b2 f_cover^2 + b3 hl_mean^2 + b4 pf50^2 + b5 1/pl70 + b6 sqrt(hl_cv)
b0 = 11376.75
b1 = 1556.143
b2 = 1036.063
b3 = -4.214
b4 = -5777.637
b5 = -5755.064
b6 = -1471.856
[HGM]
form = sqrt(HGM) = b0 + b1 sqrt(hf80) + b2 hf60
b0 = 0.95
b1 = 0.594
b2 = 0.055
variance = 0.03034
[DGM]
form = ln(DGM) = b0 + b1 sqrt(hl70) + b2 sqrt(hf20) + b3 f_cover^2 + b4 sqrt(hf50) + b5 sqrt(pl70) + b6 1/l_cover
b0 = 2.97
b1 = 0.44
b2 = -0.383
b3 = -0.337
b4 = 0.409
b5 = -1.9
b6 = -0.052
variance = 0.01777
MODELS
"$cli" --root "$root" --dtm "$dtm" --step3 --models "$work/fixed.txt" > "$work/out" 2>&1
check "Step 3 with the fixed models from a file" 0 $?
check "it says which models it uses" yes "$(has "calibrated Vol, G, N, HGM, DGM" "$work/out")"
check "the same results file, byte for byte" "" "$(cmp "$results" "$work/fixed_results.txt")"

# Calibration on the field truth.
"$cli" --root "$root" --calibrate "$root/truth/plots_truth.csv" --id plot --columns "$columns" > "$work/out" 2> "$work/err"
check "--calibrate exits 0" 0 $?
check "no messages" "" "$(cat "$work/err")"
check "the table's head" yes "$(head -n 1 "$work/out" | grep -q '^attribute  unit  *model  *n  *bias' && echo yes || echo no)"
check "three rows per attribute" 15 "$(grep -cE '(fixed|calibrated|leave-one-out) ' "$work/out")"
models=$root/data/kuvo3_models.txt
check "the models file has every attribute" "[Vol] [G] [N] [HGM] [DGM]" "$(grep '^\[' "$models" | tr '\n' ' ' | sed 's/ $//')"
check "with its fit's figures" 5 "$(grep -c '^loo_rmse = [0-9]' "$models")"
# Leave-one-out RMSE of the calibrated models against the fixed models' RMSE, per attribute.
rmse() { awk -v kind="$1" '$0 ~ kind { n = split($0, f, " +"); print f[n - 3] }' "$work/out"; }
check "every calibrated model beats the fixed one left-one-out" yes \
    "$(paste <(rmse ' fixed ') <(rmse ' leave-one-out ') | awk '$2 > $1 { bad = 1 } END { print bad ? "no" : "yes" }')"

"$cli" --root "$root" --dtm "$dtm" --step3 --models "$models" > "$work/out" 2>&1
check "Step 3 with the calibrated models" 0 $?
check "other estimates" yes "$(cmp -s "$results" "$work/fixed_results.txt" && echo no || echo yes)"
check "the same plots and layout" "$(cut -d, -f1-3 "$work/fixed_results.txt")" "$(cut -d, -f1-3 "$results")"

# Validation with the models file: the fixed and the calibrated models side by side, from
# the features; the calibrated figures agree with those of the results made with them
# (which round the estimates).
"$cli" --root "$root" --validate "$root/truth/plots_truth.csv" --id plot --columns "$columns" --models "$models" \
    --report-dir "$work/report" > "$work/out" 2> "$work/err"
check "--validate --models exits 0" 0 $?
check "the comparison's table" 5 "$(sed -n '/^Fixed and calibrated models/,/^$/p' "$work/out" | awk '$3 == "calibrated" && $4 ~ /^[0-9]+$/' | wc -l)"
check "its pictures side by side" 10 "$(ls "$work/report" | grep -c '^models_.*_\(fixed\|calibrated\)\.png$')"
check "its section in the report" yes "$(has '<h2>Fixed and calibrated models</h2>' "$work/report/report.html")"
check "the calibrated Vol RMSE is that of the results file" yes "$(awk '
    /^Vol / && !seen { results = $8; seen = 1 }
    /^Vol .* calibrated / { models = $8 }
    END { d = results - models; print (d < 0.1 && d > -0.1 && results > 0) ? "yes" : "no " results " " models }' "$work/out")"
"$cli" --root "$root" --validate "$root/truth/plots_truth.csv" --id plot --columns "$columns" \
    --features "$features" > /dev/null 2> "$work/err"
check "--features with --validate needs --models" 2 $?

# Refusals.
"$cli" --root "$root" --calibrate "$root/truth/plots_truth.csv" --id plot --columns "$columns" \
    --features "$work/none.csv" > /dev/null 2> "$work/err"
check "a missing features file exits 1" 1 $?
check "its message says where it comes from" yes "$(has 'Step 3 writes it when given --features FILE' "$work/err")"
head -n 12 "$root/truth/plots_truth.csv" > "$work/few.csv"
"$cli" --root "$root" --calibrate "$work/few.csv" --id plot --columns "$columns" --models-out "$work/few.txt" \
    > "$work/out" 2> "$work/err"
check "eleven plots calibrate nothing: exit 1" 1 $?
check "each refusal names the attribute and the count" yes "$(has 'DGM: 11 plots can be used, fewer than the 24' "$work/out")"
check "no models file" no "$([ -e "$work/few.txt" ] && echo yes || echo no)"
printf '[Vol]\nb0 = 1\n' > "$work/bad.txt"
cp "$results" "$work/before.txt"
"$cli" --root "$root" --dtm "$dtm" --step3 --models "$work/bad.txt" > /dev/null 2> "$work/err"
check "a broken models file exits 1" 1 $?
check "its message names the file and the section" yes "$(has "bad.txt, section [Vol] (line 1): the form line is missing." "$work/err")"
check "no step ran" "" "$(cmp "$results" "$work/before.txt")"
"$cli" --root "$root" --dtm "$dtm" --step2 --features "$work/f.csv" > /dev/null 2> "$work/err"
check "--features without Step 3 is a usage error" 2 $?

# A step that fails leaves the features file as it was.
cp "$features" "$work/features_before.csv"
printf 'not a plot line\r\n' >> "$root/data/kuvo3_alat.txt"
"$cli" --root "$root" --dtm "$dtm" --step3 --features "$features" > /dev/null 2>&1
check "Step 3 fails on the bad line" 1 $?
check "the features file is the earlier one" "" "$(cmp "$features" "$work/features_before.csv")"
check "no temporary file is left" "" "$(ls "$root/data" | grep partial)"
rm "$features"
"$cli" --root "$root" --dtm "$dtm" --step3 --features "$features" > /dev/null 2>&1
check "a failed step makes no features file" no "$([ -e "$features" ] && echo yes || echo no)"

finish_checks
