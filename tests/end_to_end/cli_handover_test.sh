#!/usr/bin/env bash
# kuvo3-cli starts without GDAL and cairo and hands --map, --join-parts and --validate to
# kuvo3-cli-maps beside it: the same output and exit code as kuvo3-cli-maps run directly,
# the sibling found only through kuvo3-cli's own file, and a message when it is missing.
# Usage: cli_handover_test.sh KUVO3_CLI KUVO3_CLI_MAPS
set -u
cli=$(realpath "$1")
full=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"
has() { grep -qE -- "$1" "$2" && echo yes || echo no; }

# The shared libraries a run loads, as the dynamic loader reports them.
loaded() { LD_DEBUG=libs "$@" 2>&1 >/dev/null | grep -E 'calling init: ' | sed 's/.*calling init: //'; }

# A small root: a terrain model, one plot, a results file and a field table.
root=$work/root
mkdir -p "$root/dtm" "$root/data"
printf '3\r\n2\r\n100\r\n200\r\n2\r\n-1\r\ndem.bin\r\n' > "$root/dtm/model.hdr"
printf '\x00\x00\x80\x3f\x00\x00\x00\x40\x00\x00\x40\x40\x00\x00\x80\x40\x00\x00\xa0\x40\x00\x00\xc0\x40' \
    > "$root/dtm/dem.bin"
printf '7,102.25,201\r\n' > "$root/data/kuvo3_alat.txt"
printf 'Plot_ID, X, Y, Vol, G, N, HGM, DGM\r\n001,1.00,2.00,110.0,20.0,1000,18.0,20.0,\r\n002,1.00,2.00,90.0,18.0,800,12.0,15.0,\r\n' \
    > "$root/data/Regression_results.txt"
printf 'plot,hgm_m\r\n1,17\r\n2,12\r\n' > "$work/field.csv"

# Neither GDAL nor cairo is loaded by kuvo3-cli for the steps; the loader's report does
# show them for kuvo3-cli-maps, so the check can see them.
loaded "$cli" --help > "$work/libs-help"
check "--help loads the C++ library" yes "$(has 'libstdc\+\+' "$work/libs-help")"
check "--help loads neither GDAL nor cairo" no "$(has 'libgdal|libcairo' "$work/libs-help")"
cp -r "$root" "$work/steps"
loaded "$cli" --root "$work/steps" --dtm "$root/dtm/model.hdr" > "$work/libs-steps"
check "steps 1 to 3 load neither GDAL nor cairo" no "$(has 'libgdal|libcairo' "$work/libs-steps")"
check "the steps ran" yes "$(has '^007,' "$work/steps/data/Regression_results.txt")"
loaded "$full" --help > "$work/libs-full"
check "kuvo3-cli-maps loads GDAL and cairo" "yes yes" \
    "$(has libgdal "$work/libs-full") $(has libcairo "$work/libs-full")"
loaded "$cli" --root "$root" --validate "$work/field.csv" --id plot --columns HGM=hgm_m --report-dir "$work/rep0" \
    > "$work/libs-validate"
check "--validate through kuvo3-cli runs kuvo3-cli-maps" yes "$(has libgdal "$work/libs-validate")"

# Each command gives the same standard output, standard error, exit code and files
# through kuvo3-cli as kuvo3-cli-maps gives run directly. OUT in the arguments stands for
# a folder emptied before each run. Columns: name | arguments.
out=$work/run
while IFS='|' read -r name args; do
    eval "set -- ${args//OUT/$out}"
    for program in cli full; do
        rm -rf "$out"
        mkdir -p "$out"
        (cd "$out" && exec "${!program}" "$@" > "$work/$program.stdout" 2> "$work/$program.stderr")
        echo $? > "$work/$program.code"
        (cd "$out" && find . -type f | sort | xargs -r md5sum) > "$work/$program.files"
    done
    for part in code stdout stderr files; do
        check "$name: the same $part" "$(cat "$work/full.$part")" "$(cat "$work/cli.$part")"
    done
done <<EOF
--help|--help
a usage error|--step4
a map without a terrain header|--map
a map cell that does not divide the tile|--root "$root" --dtm "$root/dtm/model.hdr" --map --cell 7
a map extent of three numbers|--root "$root" --dtm "$root/dtm/model.hdr" --map --extent 1,2,3
a map part out of range|--root "$root" --dtm "$root/dtm/model.hdr" --map --part 4/3
a join with a step|--join-parts --step2 --maps-dir OUT/maps
a join of no parts|--join-parts --maps-dir OUT/maps
a map whose terrain header is missing|--root "$root" --dtm "$root/dtm/missing.hdr" --map --maps-dir OUT/maps
a map of a root without tiles|--root "$root" --dtm "$root/dtm/model.hdr" --map --maps-dir OUT/maps
a validation|--root "$root" --validate "$work/field.csv" --id plot --columns HGM=hgm_m --report-dir OUT/rep
a validation of a missing field table|--root "$root" --validate "$work/missing.csv" --report-dir OUT/rep
a validation mapping that is a usage error|--root "$root" --validate "$work/field.csv" --columns 'HGM=a, b'
a validation with a terrain header|--root "$root" --validate "$work/field.csv" --dtm "$root/dtm/model.hdr"
EOF

# kuvo3-cli reached through a symbolic link in another folder (as from a folder on the
# PATH) still finds kuvo3-cli-maps beside its own file.
mkdir -p "$work/links"
ln -s "$cli" "$work/links/kuvo3-cli"
(cd "$work" && PATH="$work/links:$PATH" kuvo3-cli --root "$root" --validate "$work/field.csv" --id plot \
    --columns HGM=hgm_m --report-dir "$work/rep1" > "$work/out" 2> "$work/err")
check "through a link: the validation exits 0" 0 $?
check "through a link: the report is written" yes "$([ -s "$work/rep1/report.html" ] && echo yes || echo no)"

# Installed: kuvo3-cli in PREFIX/bin finds kuvo3-cli-maps in PREFIX/libexec/kuvo3, also
# through a link; one beside kuvo3-cli comes first.
mkdir -p "$work/prefix/bin" "$work/prefix/libexec/kuvo3" "$work/onpath"
cp "$cli" "$work/prefix/bin/kuvo3-cli"
cp "$full" "$work/prefix/libexec/kuvo3/kuvo3-cli-maps"
ln -s "$work/prefix/bin/kuvo3-cli" "$work/onpath/kuvo3-cli"
(cd "$work" && PATH="$work/onpath:$PATH" kuvo3-cli --root "$root" --validate "$work/field.csv" --id plot \
    --columns HGM=hgm_m --report-dir "$work/rep2" > "$work/out" 2> "$work/err")
check "installed: the validation exits 0" 0 $?
check "installed: the report is written" yes "$([ -s "$work/rep2/report.html" ] && echo yes || echo no)"
printf '#!/bin/sh\ntouch "%s/beside-ran"\n' "$work" > "$work/prefix/bin/kuvo3-cli-maps"
chmod +x "$work/prefix/bin/kuvo3-cli-maps"
"$work/prefix/bin/kuvo3-cli" --root "$root" --validate "$work/field.csv" > /dev/null 2>&1
check "installed: one beside kuvo3-cli is run first" yes "$([ -e "$work/beside-ran" ] && echo yes || echo no)"

# kuvo3-cli alone in a folder: a kuvo3-cli-maps in the current folder or on the PATH is
# never run; the command fails with exit 1 and names the program it looked for.
mkdir -p "$work/alone" "$work/decoys"
cp "$cli" "$work/alone/kuvo3-cli"
printf '#!/bin/sh\ntouch "%s/decoy-ran"\n' "$work" > "$work/decoys/kuvo3-cli-maps"
chmod +x "$work/decoys/kuvo3-cli-maps"
for args in "--map --root $root --dtm $root/dtm/model.hdr" "--join-parts --maps-dir $work/maps" \
            "--validate $work/field.csv --root $root"; do
    # shellcheck disable=SC2086  # the arguments are split on purpose
    (cd "$work/decoys" && PATH="$work/decoys:$PATH" exec "$work/alone/kuvo3-cli" $args > "$work/out" 2> "$work/err")
    check "alone, ${args%% *}: exits 1" 1 $?
    check "alone, ${args%% *}: names the missing program in both places" yes \
        "$(has "cannot be started: $work/alone/kuvo3-cli-maps: No such file or directory; $work/libexec/kuvo3/kuvo3-cli-maps: No such file or directory" "$work/err")"
    check "alone, ${args%% *}: no status texts" "" "$(cat "$work/out")"
    check "alone, ${args%% *}: no other program ran" no "$([ -e "$work/decoy-ran" ] && echo yes || echo no)"
done
# The steps and the usage checks need no kuvo3-cli-maps.
"$work/alone/kuvo3-cli" --root "$root" --dtm "$root/dtm/model.hdr" --map --cell 7 > /dev/null 2> "$work/err"
check "alone, a bad map cell: exits 2" 2 $?
check "alone, a bad map cell: explains it" yes "$(has 'map cell size 7 m is not usable' "$work/err")"
"$work/alone/kuvo3-cli" --root "$root" --dtm "$root/dtm/model.hdr" --step2 > /dev/null 2>&1
check "alone, step 2 exits 0" 0 $?
# A kuvo3-cli-maps beside it that cannot be run is named with the reason.
printf '#!/bin/sh\nexit 0\n' > "$work/alone/kuvo3-cli-maps"
chmod -x "$work/alone/kuvo3-cli-maps"
"$work/alone/kuvo3-cli" --validate "$work/field.csv" --root "$root" > /dev/null 2> "$work/err"
check "not executable: exits 1" 1 $?
check "not executable: says so" yes "$(has "$work/alone/kuvo3-cli-maps: Permission denied" "$work/err")"

finish_checks
