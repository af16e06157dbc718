#!/usr/bin/env bash
# The batch command as a user runs it: output files byte for byte, status texts on
# standard output, messages on standard error, and the exit codes.
# Usage: cli_test.sh KUVO3_CLI
set -u
cli=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passes=0

check() {  # check NAME EXPECTED ACTUAL
    if [ "$2" != "$3" ]; then
        echo "FAIL: $1"
        echo "  expected: $(printf '%q' "$2")"
        echo "  actual:   $(printf '%q' "$3")"
        failures=$((failures + 1))
    else
        echo "ok: $1"
        passes=$((passes + 1))
    fi
}

# A 3 x 2 terrain model at (100, 200) with 2 m cells holding 1 ... 6.
root=$work/root
mkdir -p "$root/dtm" "$root/data"
printf '3\r\n2\r\n100\r\n200\r\n2\r\n-1\r\ndem.bin\r\n' > "$root/dtm/model.hdr"
printf '\x00\x00\x80\x3f\x00\x00\x00\x40\x00\x00\x40\x40\x00\x00\x80\x40\x00\x00\xa0\x40\x00\x00\xc0\x40' > "$root/dtm/dem.bin"
printf '7,102.25,201\r\n\r\n8,90,201\r\n-4,-3.5,199\r\n' > "$root/data/kuvo3_alat.txt"

# Step 1 and Step 2.
"$cli" --root "$root" --dtm "$root/dtm/model.hdr" --step2 > "$work/out" 2> "$work/err"
check "step 2 exits 0" 0 $?
check "step 2 heights file" "$(printf '7,102.3,201.0,5.18\r\n8,90.0,201.0,0.00\r\n-4,-3.5,199.0,0.00\r\n')" \
    "$(cat "$root/data/kuvo3_alat_heights.txt")"
check "step 1 status texts" "$(printf 'Reading DEM ....please wait...0 %% done.\nReading DEM ....please wait..100.0 %% done.\n DEM read succesfully')" \
    "$(cat "$work/out")"
check "outside points are messages on stderr" "$(printf 'Point falls outside Zmodel!\nPoint falls outside Zmodel!')" "$(cat "$work/err")"
check "step 2 alone writes no results" "no" "$([ -e "$root/data/Regression_results.txt" ] && echo yes || echo no)"

# The root from the environment.
rm "$root/data/kuvo3_alat_heights.txt"
(cd "$work" && KUVO3_ROOT="$root" "$cli" --dtm "$root/dtm/model.hdr" --step2 > /dev/null 2>&1)
check "KUVO3_ROOT stands for the root" yes "$([ -s "$root/data/kuvo3_alat_heights.txt" ] && echo yes || echo no)"

# Usage errors.
"$cli" --root "$root" > /dev/null 2>&1
check "missing --dtm is a usage error" 2 $?
"$cli" --root "$root" --dtm "$root/dtm/model.hdr" --step4 > /dev/null 2>&1
check "unknown option is a usage error" 2 $?
"$cli" --help > "$work/help" 2>&1
check "--help exits 0" 0 $?
check "--help explains the root" yes "$(grep -q KUVO3_ROOT "$work/help" && echo yes || echo no)"

# A failed Step 1 stops the command before Step 2 touches anything.
printf 'keep me\r\n' > "$root/data/kuvo3_alat_heights.txt"
"$cli" --root "$root" --dtm "$root/dtm/missing.hdr" > "$work/out" 2> "$work/err"
check "failed step 1 exits 1" 1 $?
check "failed step 1 names the header" yes "$(grep -q 'missing.hdr' "$work/err" && echo yes || echo no)"
check "failed step 1 shows no progress" "" "$(cat "$work/out")"
check "failed step 1 leaves the heights file" "$(printf 'keep me\r\n')" "$(cat "$root/data/kuvo3_alat_heights.txt")"

# A missing plot location file ends Step 2 and keeps the heights file.
mv "$root/data/kuvo3_alat.txt" "$root/data/plots.bak"
"$cli" --root "$root" --dtm "$root/dtm/model.hdr" --step2 > /dev/null 2> "$work/err"
check "missing plot file exits 1" 1 $?
check "missing plot file is named" yes "$(grep -q 'kuvo3_alat.txt' "$work/err" && echo yes || echo no)"
check "missing plot file keeps the heights file" "$(printf 'keep me\r\n')" "$(cat "$root/data/kuvo3_alat_heights.txt")"
mv "$root/data/plots.bak" "$root/data/kuvo3_alat.txt"

# Step 3 without tiles: every plot keeps its line, with empty estimates.
"$cli" --root "$root" --dtm "$root/dtm/model.hdr" --step3 > /dev/null 2> "$work/err"
check "step 3 without tiles exits 0" 0 $?
check "step 3 without tiles writes empty lines" \
    "$(printf 'Plot_ID, X, Y, Vol, G, N, HGM, DGM\r\n007,102.25,201.00,,,,,,\r\n008,90.00,201.00,,,,,,\r\n-004,-3.50,199.00,,,,,,\r\n')" \
    "$(cat "$root/data/Regression_results.txt")"
check "step 3 names each plot" 3 "$(grep -c 'Plot ' "$work/err")"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
