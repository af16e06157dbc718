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
header='Plot_ID, X, Y, Vol, G, N, HGM, DGM\r\n'

pass() { echo "ok: $1"; passes=$((passes + 1)); }
fail() { echo "FAIL: $1"; shift; for line in "$@"; do echo "  $line"; done; failures=$((failures + 1)); }

check() {  # check NAME EXPECTED ACTUAL
    if [ "$2" != "$3" ]; then
        fail "$1" "expected: $(printf '%q' "$2")" "actual:   $(printf '%q' "$3")"
    else
        pass "$1"
    fi
}

# The helpers below start no processes: under load every fork costs tens of milliseconds.

# bytes_of FILE: sets `bytes` to the whole text of FILE, its last line end included.
bytes_of() { bytes=; IFS= read -r -d '' bytes < "$1" || true; }

# same_file NAME FILE CONTENT: FILE holds exactly the bytes that printf makes of CONTENT
# (escapes such as \r\n are written out), its last line end included. CONTENT "-" means
# that FILE does not exist, "DIR" that it is still a folder.
same_file() {
    local name=$1 file=$2 content=$3 expected
    case $content in
        -) if [ -e "$file" ]; then fail "$name" "$file exists"; else pass "$name"; fi; return ;;
        DIR) if [ -d "$file" ]; then pass "$name"; else fail "$name" "$file is no longer a folder"; fi; return ;;
    esac
    # shellcheck disable=SC2059  # CONTENT is the format on purpose
    printf -v expected "$content"
    if [ ! -f "$file" ]; then
        fail "$name" "$file does not exist"
        return
    fi
    bytes_of "$file"
    if [ "$bytes" == "$expected" ]; then
        pass "$name"
    else
        fail "$name" "expected: $(printf '%q' "$expected")" "actual:   $(printf '%q' "$bytes")"
    fi
}

# in_order NAME FILE PATTERN...: each pattern occurs in a line of FILE below the line in
# which the pattern before it occurs.
in_order() {
    local name=$1 file=$2 at=0 pattern lines
    shift 2
    mapfile -t lines < "$file"
    for pattern in "$@"; do
        while [ "$at" -lt "${#lines[@]}" ] && [[ ${lines[$at]} != *"$pattern"* ]]; do at=$((at + 1)); done
        if [ "$at" -ge "${#lines[@]}" ]; then
            fail "$name" "no line with '$pattern' in the order given:" "${lines[@]}"
            return
        fi
        at=$((at + 1))
    done
    pass "$name"
}

# last_line FILE: sets `last` to FILE's last line.
last_line() { local lines; mapfile -t lines < "$1"; last=${lines[${#lines[@]} - 1]:-}; }

# A 3 x 2 terrain model at (100, 200) with 2 m cells holding 1 ... 6, under ROOT/dtm.
write_terrain() {
    mkdir -p "$1/dtm" "$1/data"
    printf '3\r\n2\r\n100\r\n200\r\n2\r\n-1\r\ndem.bin\r\n' > "$1/dtm/model.hdr"
    printf '\x00\x00\x80\x3f\x00\x00\x00\x40\x00\x00\x40\x40\x00\x00\x80\x40\x00\x00\xa0\x40\x00\x00\xc0\x40' \
        > "$1/dtm/dem.bin"
}

root=$work/root
write_terrain "$root"
printf '7,102.25,201\r\n\r\n8,90,201\r\n-4,-3.5,199\r\n' > "$root/data/kuvo3_alat.txt"

# Step 1 and Step 2.
"$cli" --root "$root" --dtm "$root/dtm/model.hdr" --step2 > "$work/out" 2> "$work/err"
check "step 2 exits 0" 0 $?
same_file "step 2 heights file" "$root/data/kuvo3_alat_heights.txt" \
    '7,102.3,201.0,5.18\r\n8,90.0,201.0,0.00\r\n-4,-3.5,199.0,0.00\r\n'
same_file "step 1 status texts" "$work/out" \
    'Reading DEM ....please wait...0 %% done.\nReading DEM ....please wait..100.0 %% done.\n DEM read succesfully\n'
same_file "outside points are messages on stderr" "$work/err" 'Point falls outside Zmodel!\nPoint falls outside Zmodel!\n'
same_file "step 2 alone writes no results" "$root/data/Regression_results.txt" -

# The root from the environment.
rm "$root/data/kuvo3_alat_heights.txt"
(cd "$work" && KUVO3_ROOT="$root" "$cli" --dtm "$root/dtm/model.hdr" --step2 > /dev/null 2>&1)
check "KUVO3_ROOT stands for the root" yes "$([ -s "$root/data/kuvo3_alat_heights.txt" ] && echo yes || echo no)"

# Usage errors: exit 2, a hint on standard error, and no step runs.
while IFS='|' read -r name args; do
    rm -f "$root/data/kuvo3_alat_heights.txt" "$root/data/Regression_results.txt"
    # shellcheck disable=SC2086  # the arguments are split on purpose
    eval "set -- $args"
    "$cli" "$@" > "$work/out" 2> "$work/err"
    check "usage: $name exits 2" 2 $?
    bytes_of "$work/err"
    check "usage: $name explains itself on stderr" yes "${bytes:+yes}"
    same_file "usage: $name shows no status" "$work/out" ''
    same_file "usage: $name writes no heights" "$root/data/kuvo3_alat_heights.txt" -
    same_file "usage: $name writes no results" "$root/data/Regression_results.txt" -
done <<EOF
missing --dtm|--root "$root" --step2
--dtm without its value|--root "$root" --step2 --dtm
unknown option|--root "$root" --dtm "$root/dtm/model.hdr" --step4
a stray argument|--root "$root" --dtm "$root/dtm/model.hdr" extra
--root without its value|--dtm "$root/dtm/model.hdr" --root
EOF

"$cli" --help > "$work/help" 2>&1
check "--help exits 0" 0 $?
check "--help explains the root" yes "$(grep -q KUVO3_ROOT "$work/help" && echo yes || echo no)"

# A failed Step 1 stops the command before Step 2 touches anything.
printf 'keep me\r\n' > "$root/data/kuvo3_alat_heights.txt"
"$cli" --root "$root" --dtm "$root/dtm/missing.hdr" > "$work/out" 2> "$work/err"
check "failed step 1 exits 1" 1 $?
check "failed step 1 names the header" yes "$(grep -q 'missing.hdr' "$work/err" && echo yes || echo no)"
same_file "failed step 1 shows no progress" "$work/out" ''
same_file "failed step 1 leaves the heights file" "$root/data/kuvo3_alat_heights.txt" 'keep me\r\n'

# A missing plot location file ends Step 2 and keeps the heights file.
mv "$root/data/kuvo3_alat.txt" "$root/data/plots.bak"
"$cli" --root "$root" --dtm "$root/dtm/model.hdr" --step2 > /dev/null 2> "$work/err"
check "missing plot file exits 1" 1 $?
check "missing plot file is named" yes "$(grep -q 'kuvo3_alat.txt' "$work/err" && echo yes || echo no)"
same_file "missing plot file keeps the heights file" "$root/data/kuvo3_alat_heights.txt" 'keep me\r\n'
mv "$root/data/plots.bak" "$root/data/kuvo3_alat.txt"

# Runs of Steps 2 and 3, each on a fresh root with the terrain model above and no pulse
# tiles (so every plot line of Step 3 has empty estimates). Columns:
#   name | plot location file | what else the root holds | the flags | exit code |
#   heights file afterwards | results file afterwards | stderr lines, in this order (;)
# The plot location file is printf text, "-" for none. A file column holds printf text, HEADER for the results header line, "-" for no file,
# "DIR" for a folder left as it was. "old" puts a heights file and a results file holding
# "old\r\n" in place; "results-dir" makes the results file's name a folder.
plots_ok='7,102.25,201\r\n8,90,201\r\n'
lines_ok='007,102.25,201.00,,,,,,\r\n008,90.00,201.00,,,,,,\r\n'
heights_ok='7,102.3,201.0,5.18\r\n8,90.0,201.0,0.00\r\n'
while IFS='|' read -r name plots holds flags code heights results messages; do
    case_root=$work/case
    rm -rf "$case_root"
    write_terrain "$case_root"
    # shellcheck disable=SC2059
    [ "$plots" = - ] || printf "$plots" > "$case_root/data/kuvo3_alat.txt"
    case $holds in
        old) printf 'old\r\n' > "$case_root/data/kuvo3_alat_heights.txt"
             printf 'old\r\n' > "$case_root/data/Regression_results.txt" ;;
        results-dir) mkdir "$case_root/data/Regression_results.txt" ;;
    esac
    # shellcheck disable=SC2086  # the flags are split on purpose
    "$cli" --root "$case_root" --dtm "$case_root/dtm/model.hdr" $flags > "$work/out" 2> "$work/err"
    check "$name: exit code" "$code" $?
    same_file "$name: heights file" "$case_root/data/kuvo3_alat_heights.txt" "$heights"
    same_file "$name: results file" "$case_root/data/Regression_results.txt" "${results//HEADER/$header}"
    IFS=';' read -r -a patterns <<< "$messages"
    in_order "$name: messages" "$work/err" "${patterns[@]}"
    last_line "$work/out"
    check "$name: status texts end with Step 1's" " DEM read succesfully" "$last"
done <<EOF
step 3 alone|$plots_ok|old|--step3|0|old\r\n|HEADER$lines_ok|Plot 7;Plot 8
step 3 stops at a malformed record, earlier lines kept|7,102.25,201\r\n8,abc,201\r\n9,102,201\r\n|old|--step3|1|old\r\n|HEADER007,102.25,201.00,,,,,,\r\n|Plot 7;record 2
step 3 stops at a record cut short|7,102.25,201\r\n8,102\r\n|-|--step3|1|-|HEADER007,102.25,201.00,,,,,,\r\n|Plot 7;record 2
step 3 with a results file that cannot be created|$plots_ok|results-dir|--step3|1|-|DIR|Regression_results.txt
step 3 without a plot location file|-|old|--step3|1|old\r\n|old\r\n|kuvo3_alat.txt
step 3 without a plot location file, nothing before|-|-|--step3|1|-|-|kuvo3_alat.txt
step 2 completes then step 3 fails|$plots_ok|results-dir||1|$heights_ok|DIR|Regression_results.txt
step 2 completes then step 3 fails, both flagged|$plots_ok|results-dir|--step2 --step3|1|$heights_ok|DIR|Regression_results.txt
step 2 fails and step 3 does not run|7,102.25,201\r\n8,abc,201\r\n|old||1|7,102.3,201.0,5.18\r\n|old\r\n|record 2
both steps without flags, step 2 first|$plots_ok\r\n-4,-3.5,199\r\n|old||0|$heights_ok-4,-3.5,199.0,0.00\r\n|HEADER$lines_ok-004,-3.50,199.00,,,,,,\r\n|Point falls outside Zmodel!;Point falls outside Zmodel!;Plot 7;Plot 8;Plot -4
both flags, step 2 first|$plots_ok|-|--step3 --step2|0|$heights_ok|HEADER$lines_ok|Point falls outside Zmodel!;Plot 7;Plot 8
both flags given twice|$plots_ok|-|--step2 --step3 --step2|0|$heights_ok|HEADER$lines_ok|Point falls outside Zmodel!;Plot 7;Plot 8
EOF

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
