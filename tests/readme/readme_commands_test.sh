#!/usr/bin/env bash
# Runs the README's commands as printed: every fenced sh block (tests/readme/readme_blocks.sh
# says which tag runs where), in README order, each by bash -e from the checkout's top
# folder with BUILD_DIR's programs on the PATH and a HOME of its own (the install section
# installs into ~/.local). Then checks what the blocks were to leave behind. Blocks that
# need what this machine lacks (the survey LAZ file, root for Slurm) are named as not run.
# Usage: readme_commands_test.sh SOURCE_DIR BUILD_DIR
set -u
top=$(realpath "$1")
build=$(realpath "$2")
work=$(mktemp -d)
# shellcheck source=../end_to_end/checks.sh
source "$top/tests/end_to_end/checks.sh"
yes_if() { if "$@"; then echo yes; else echo no; fi; }
slurm_dir=$work/slurm
cleanup() {
    if [ -f "$slurm_dir/slurm.conf" ]; then KUVO3_SLURM_DIR=$slurm_dir bash "$top/tools/cluster/local-slurm.sh" stop >/dev/null 2>&1; fi
    rm -rf "$work"
}
trap cleanup EXIT

if ! bash "$top/tests/readme/readme_blocks.sh" "$top/README.md" "$work/blocks"; then
    echo "FAIL: the README's blocks cannot be read"
    exit 1
fi

# The programs on the PATH, as links to the build's (each finds its helpers from its own file).
mkdir -p "$work/bin" "$work/home"
for program in kuvo3-cli import/kuvo3-import kuvo3-sample; do
    [ -x "$build/$program" ] && ln -s "$build/$program" "$work/bin/"
done
# npm keeps using the user's cache, so the install's npm ci need not fetch laz-perf again.
export npm_config_cache=${npm_config_cache:-$HOME/.npm}
export PATH="$work/bin:$PATH" HOME="$work/home"
unset KUVO3_ROOT KUVO3_LAZCAT KUVO3_CLI SLURM_CONF
export KUVO3_SLURM_DIR=$slurm_dir

# survey.laz and plots.shp for the import chain: the published survey file, and a plot at
# the centre of every tile it fills (found by importing it once beforehand), as a
# shapefile in the survey's own system (BC Albers, EPSG:3005).
laz=${KUVO3_SHARED_DATA:-$top/../shared/data}/bcts_4.laz
prepare_laz() {
    [ -f "$laz" ] || { echo "no survey file at $laz"; return 1; }
    mkdir -p "$work/laz"
    ln -s "$laz" "$work/laz/survey.laz"
    kuvo3-import points --root "$work/probe" --shift 1630022,6227040 "$laz" > /dev/null || return 1
    {
        echo "plot,east,north"
        n=0
        for tile in "$work/probe"/data/als2004/repros/bin/*.bin; do
            name=$(basename "$tile" .bin)
            n=$((n + 1))
            echo "$n,$((2514000 + 10#${name%_*} * 100 + 50 - 1630022)),$((6855000 + 10#${name#*_} * 100 + 50 - 6227040))"
        done
    } > "$work/laz/plots.csv"
    ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:3005 -oo X_POSSIBLE_NAMES=east -oo Y_POSSIBLE_NAMES=north \
        -oo AUTODETECT_TYPE=YES "$work/laz/plots.shp" "$work/laz/plots.csv" || return 1
}
slurm_possible() {
    [ "$(id -u)" -eq 0 ] || { echo "not root"; return 1; }
    for daemon in slurmctld slurmd munged; do
        command -v "$daemon" >/dev/null || { echo "$daemon is missing"; return 1; }
    done
}

ran=0
for block in "$work"/blocks/*.sh; do
    name=$(basename "$block" .sh)
    tag=${name#*-}
    first=$(grep -m 1 -v '^#' "$block")
    folder=$top
    case $tag in
        example) continue ;;
        package) echo "run by tests/package/package_test.sh: $first"; continue ;;
        laz)
            if ! why=$(prepare_laz); then echo "not run ($why): $first"; continue; fi
            folder=$work/laz ;;
        slurm)
            if ! why=$(slurm_possible); then echo "not run ($why): $first"; continue; fi ;;
    esac
    echo "== block $name: $first"
    (cd "$folder" && bash -e -o pipefail "$block") > "$work/$name.log" 2>&1
    status=$?
    check "block $name ($first) exits 0" 0 "$status"
    [ "$status" -eq 0 ] || tail -n 20 "$work/$name.log"
    ran=$((ran + 1))
done

# What the blocks leave behind.
check "the quick start wrote the sample's results" yes "$(yes_if test -s "$top/sample/data/Regression_results.txt")"
check "the validation wrote its report" yes "$(yes_if test -s "$top/sample/validation/report.html")"
check "the map wrote its quick-looks" yes "$(yes_if test -s "$top/sample/maps/HGM.png")"
check "the install put kuvo3-cli in ~/.local/bin" "kuvo3-cli $(sed -n 's/^project(kuvo3 VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")" \
    "$("$HOME/.local/bin/kuvo3-cli" --version 2>&1)"
check "the installed kuvo3-cli finds kuvo3-cli-maps in ~/.local/libexec/kuvo3" 0 \
    "$(cd "$work" && "$HOME/.local/bin/kuvo3-cli" --root "$top/sample" --validate "$top/sample/truth/plots_truth.csv" \
        --id plot --columns HGM=hgm_m --report-dir "$work/installed-report" > /dev/null 2>&1; echo $?)"
check "the install put laz-perf beside the LAZ decoder" yes \
    "$(yes_if test -d "$HOME/.local/share/kuvo3/lazperf/node_modules/laz-perf")"
if [ -d "$work/laz" ]; then
    check "the import chain wrote results" yes "$(yes_if test -s "$work/laz/R/data/Regression_results.txt")"
fi
if [ -f "$slurm_dir/slurm.conf" ]; then
    check "the one-node Slurm wrote the mosaics" yes "$(yes_if test -s "$top/sample/cluster-maps/HGM.vrt")"
fi
check "blocks run" yes "$(yes_if test "$ran" -ge 5)"
finish_checks
