#!/usr/bin/env bash
# The batch command under conditions that ordinary runs never meet: a reader of the
# status lines that goes away, a disk that fills up, a file size limit, too little
# memory for an input file, and an unknown option. Conditions the machine cannot make
# (no user namespaces, a sanitizer build that needs its address space) are skipped.
# Usage: harsh_conditions_test.sh KUVO3_CLI
set -u
cli=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"

# "yes" when every line of file $1 ends with CR LF and matches the regular expression $2.
complete_lines() {
    if [ -s "$1" ] && [ "$(tail -c 2 "$1" | od -An -tx1 | tr -d ' ')" != "0d0a" ]; then echo "no: last line cut"; return; fi
    local bad
    bad=$(tr -d '\r' < "$1" | grep -cvE "$2")
    [ "$bad" -eq 0 ] && echo yes || echo "no: $bad lines malformed"
}

# A terrain model under the plots and one empty pulse tile: every plot gets all of its
# status texts and a line with empty estimates.
make_root() {  # make_root DIR PLOTS
    mkdir -p "$1/dtm" "$1/data/als2004/repros/bin"
    printf '4,4,2514048,6855049,1,0,dem.bin\r\n' > "$1/dtm/model.hdr"
    head -c 64 /dev/zero > "$1/dtm/dem.bin"
    head -c 4 /dev/zero > "$1/data/als2004/repros/bin/000_000.bin"
    for i in $(seq 1 "$2"); do printf '%d,2514050,6855050\r\n' "$i"; done > "$1/data/kuvo3_alat.txt"
}
heights_line='^[0-9]+,2514050\.0,6855050\.0,0\.18$'
results_line='^(Plot_ID, X, Y, Vol, G, N, HGM, DGM|[0-9]{3,},2514050\.00,6855050\.00,,,,,,)$'

root=$work/root
make_root "$root" 3000

# An unknown option names itself, before any other usage error.
"$cli" --bogus > /dev/null 2> "$work/err"
check "unknown option is a usage error" 2 $?
check "unknown option names itself" yes "$(grep -q 'unknown option --bogus' "$work/err" && echo yes || echo no)"
check "unknown option is not reported as a missing --dtm" no "$(grep -q 'dtm' "$work/err" && echo yes || echo no)"

# Line ends: a CR on its own ends no record; an unclosed quote ends at the line end.
odd=$work/odd
make_root "$odd" 1
printf '7,2514050,6855050\r9,2514050,6855050\r\n' > "$odd/data/kuvo3_alat.txt"
"$cli" --root "$odd" --dtm "$odd/dtm/model.hdr" --step2 > /dev/null 2> "$work/err"
check "a lone CR makes one malformed record" 1 $?
check "the malformed record is one message line" "1 1" \
    "$(wc -l < "$work/err") $(grep -c 'record 1: the Y "6855050\\x0D9" is not a number' "$work/err")"
printf '4,4,2514048,6855049,1,0,"dem.bin\r\n' > "$odd/dtm/model.hdr"
printf '7,2514050,6855050\r\n' > "$odd/data/kuvo3_alat.txt"
"$cli" --root "$odd" --dtm "$odd/dtm/model.hdr" --step2 > /dev/null 2> "$work/err"
check "an unclosed quote in the header ends at the line end" "0 " "$? $(cat "$work/err")"

# The reader of the status lines goes away: the run goes on to its end and exits 0.
"$cli" --root "$root" --dtm "$root/dtm/model.hdr" --step3 2> "$work/err" | head -n 1 > "$work/first"
check "a lost reader does not stop the run" 0 "${PIPESTATUS[0]}"
check "the reader saw the first status line" "Reading DEM ....please wait...0 % done." "$(cat "$work/first")"
check "every plot got its line" 3001 "$(wc -l < "$root/data/Regression_results.txt")"
check "the results hold complete lines" yes "$(complete_lines "$root/data/Regression_results.txt" "$results_line")"
check "the run went on to the last plot" "Plot 3000:" "$(tail -n 1 "$work/err" | cut -d' ' -f1-2)"

# Two Step 3 runs on one root at once: the second is refused at once, naming the first,
# and the first writes every plot once. The first is held mid-run by the reader of its
# messages (every plot of this root has some), which reads nothing until the second has
# run: once the pipe is full, the first waits with its results file open.
rm -f "$root/data/Regression_results.txt"
mkfifo "$work/go"
{ "$cli" --root "$root" --dtm "$root/dtm/model.hdr" --step3 2>&1 > /dev/null; echo $? > "$work/first_rc"; } |
    { read -r _ < "$work/go"; cat > /dev/null; } &
for _ in $(seq 1 3000); do
    [ -s "$root/data/Regression_results.txt" ] && break
    sleep 0.01
done
"$cli" --root "$root" --dtm "$root/dtm/model.hdr" --step3 > /dev/null 2> "$work/err"
check "a second Step 3 on the same root is refused" 1 $?
echo go > "$work/go"
wait
check "the first Step 3 ends as usual" 0 "$(cat "$work/first_rc")"
check "the refusal names the first run" yes \
    "$(grep -qE 'Cannot write the results file .*Regression_results.txt: another run is writing it \(process [0-9]+, ".*kuvo3-cli --root.*", started [0-9-]+ [0-9:]+\)' "$work/err" && echo yes || echo no)"
check "every plot is in the results once" "3001 3001" \
    "$(wc -l < "$root/data/Regression_results.txt") $(sort -u "$root/data/Regression_results.txt" | wc -l)"

# A file size limit stops the writes part way: only complete lines stay, and a message says so.
# (The messages pass through a pipe, which the limit does not touch.)
(ulimit -f 2; exec "$cli" --root "$root" --dtm "$root/dtm/model.hdr" --step2 2>&1 > /dev/null) | tail -n 5 > "$work/err"
check "a full heights file ends step 2" 1 "${PIPESTATUS[0]}"
check "the heights file holds complete lines" yes "$(complete_lines "$root/data/kuvo3_alat_heights.txt" "$heights_line")"
check "the heights file is named in one message" "1 1" \
    "$(wc -l < "$work/err") $(grep -c 'Cannot write the plot heights file .*kuvo3_alat_heights.txt' "$work/err")"
(ulimit -f 2; exec "$cli" --root "$root" --dtm "$root/dtm/model.hdr" --step3 2>&1 > /dev/null) | tail -n 1 > "$work/err"
check "a full results file ends step 3" 1 "${PIPESTATUS[0]}"
check "the results file holds complete lines" yes "$(complete_lines "$root/data/Regression_results.txt" "$results_line")"
check "the results file is named in the last message" 1 "$(grep -c 'Cannot write the results file .*Regression_results.txt' "$work/err")"

# A tiny file system that fills up (in a private mount namespace, where the machine allows one).
tiny=$work/tiny
make_root "$tiny" 1500
if unshare -rm true 2> /dev/null; then
    mkdir -p "$tiny/out"
    for step in step2 step3; do
        rm -rf "$tiny/data.src" "$tiny/out"/*
        unshare -rm bash -c '
            cp -r "$1/data" "$1/data.src" && mount -t tmpfs -o size=64k tmpfs "$1/data" && cp -r "$1/data.src/." "$1/data/" || exit 3
            "$2" --root "$1" --dtm "$1/dtm/model.hdr" --$3 > /dev/null 2> "$1/err"
            echo $? > "$1/rc"
            cp "$1/data/"*.txt "$1/out/"' _ "$tiny" "$cli" "$step"
        if [ "$step" = step2 ]; then
            check "full disk ends step 2" 1 "$(cat "$tiny/rc")"
            check "full disk: heights file holds complete lines" yes "$(complete_lines "$tiny/out/kuvo3_alat_heights.txt" "$heights_line")"
        else
            check "full disk ends step 3" 1 "$(cat "$tiny/rc")"
            check "full disk: results file holds complete lines" yes "$(complete_lines "$tiny/out/Regression_results.txt" "$results_line")"
        fi
        check "full disk: the last message names the file and the cause" yes \
            "$(tail -n 1 "$tiny/err" | grep -qE 'Cannot write the (plot heights|results) file .*\.txt \((No space left on device|only [0-9]+ of [0-9]+ bytes)' && echo yes || echo no)"
    done
else
    echo "skip: no private mount namespace for a tiny file system"
fi

# Too little memory for an input file: a message naming the file, exit 1, no abort.
if (ulimit -v 400000; exec "$cli" --help) > /dev/null 2>&1; then
    big=$work/big
    make_root "$big" 1
    truncate -s 3G "$big/data/kuvo3_alat.txt"
    (ulimit -v 400000; exec "$cli" --root "$big" --dtm "$big/dtm/model.hdr" --step2) > /dev/null 2> "$work/err"
    check "no memory for the plot file ends step 2" 1 $?
    check "no memory: the plot file is named" yes "$(grep -q 'not enough memory.*kuvo3_alat.txt' "$work/err" && echo yes || echo no)"
    truncate -s 3G "$big/dtm/model.hdr"
    (ulimit -v 400000; exec "$cli" --root "$big" --dtm "$big/dtm/model.hdr") > /dev/null 2> "$work/err"
    check "no memory for the header ends step 1" 1 $?
    check "no memory: the header is named" yes "$(grep -q 'not enough memory.*model.hdr' "$work/err" && echo yes || echo no)"
else
    echo "skip: this build cannot run under an address space limit"
fi

finish_checks
