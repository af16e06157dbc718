#!/usr/bin/env bash
# The Debian package as a user gets it: the README's package commands, run as printed from
# the checkout (tools/package.sh builds build-release/ and writes the package there;
# apt-get installs it with its dependencies), then the installed programs from another
# folder: their versions, the sample's Steps 1-3 (the same files as build-release's
# kuvo3-cli writes), a map and a validation through kuvo3-cli (so kuvo3-cli-maps is
# found), a LAZ import (so the decoder is found), the man pages, the desktop entry and the
# cluster scripts. The package is removed afterwards, also when a check fails.
# Skipped (exit 77) only where this machine cannot install packages: the README's
# commands run apt-get as root.
# Usage: package_test.sh            (run by tools/test.sh)
set -u
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$top/build-release

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: installing the package needs root (the README's apt-get install runs as root)"
    exit 77
fi
for tool in apt-get dpkg dpkg-deb; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is missing, this is not a Debian system"; exit 77; }
done
if dpkg-query -W -f='${Status}' kuvo3 2>/dev/null | grep -q 'install ok installed'; then
    echo "FAIL: kuvo3 is installed on this machine already; remove it (apt-get remove kuvo3) before this test"
    exit 1
fi

# shellcheck source=../end_to_end/checks.sh
source "$top/tests/end_to_end/checks.sh"
has() { grep -qE -- "$1" "$2" && echo yes || echo no; }
work=$(mktemp -d)
installed=0
apt() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 "$@"; }
cleanup() {
    if [ "$installed" -eq 1 ]; then
        apt purge -y -qq kuvo3 > "$work/remove.log" 2>&1 || cat "$work/remove.log"
    fi
    rm -f "$top"/kuvo3_*_amd64.deb
    rm -rf "$work"
}
trap cleanup EXIT
version=$(sed -n 's/^project(kuvo3 VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")

# The README's package block, as printed, from the checkout.
if ! bash "$top/tests/readme/readme_blocks.sh" "$top/README.md" "$work/blocks"; then
    echo "FAIL: the README's blocks cannot be read"
    exit 1
fi
blocks=("$work"/blocks/*-package.sh)
check "the README has one package block" 1 "${#blocks[@]}"
rm -f "$top"/kuvo3_*_amd64.deb
# apt-get waits for a dpkg lock another install holds instead of failing at once.
printf 'DPkg::Lock::Timeout "900";\n' > "$work/apt.conf"
installed=1  # from here on the package may be in, whatever the block's exit
(cd "$top" && APT_CONFIG=$work/apt.conf DEBIAN_FRONTEND=noninteractive bash -e -o pipefail "${blocks[0]}") \
    > "$work/package.log" 2>&1
status=$?
check "the README's package commands exit 0" 0 $status
if [ $status -ne 0 ]; then tail -n 30 "$work/package.log"; finish_checks; exit 1; fi
debs=("$top"/kuvo3_*_amd64.deb)
deb=${debs[0]}
check "tools/package.sh printed the package's path" yes "$(has "^$deb\$" "$work/package.log")"
check "the package is kuvo3_VERSION_amd64.deb" "kuvo3_${version}_amd64.deb" "$(basename "$deb")"
check "the package's version is project()'s" "$version" "$(dpkg-deb -f "$deb" Version)"
check "dpkg has kuvo3 $version installed" "install ok installed $version" \
    "$(dpkg-query -W -f='${Status} ${Version}' kuvo3 2>/dev/null)"
depends=$(dpkg-deb -f "$deb" Depends)
for library in 'libqt6widgets6' 'libgdal[0-9]' 'libproj[0-9]' 'libcairo2' 'nodejs'; do
    check "it depends on $library" yes "$(grep -qE "(^|, )$library" <<<"$depends" && echo yes || echo no)"
done
check "it suggests Slurm" yes "$(dpkg-deb -f "$deb" Suggests | grep -q slurm && echo yes || echo no)"

# From here on, only the installed programs, found on the PATH, run in a folder of their own.
run=$work/run
mkdir -p "$run"
cd "$run" || exit 1
export PATH=/usr/local/bin:/usr/bin:/bin
unset KUVO3_ROOT KUVO3_LAZCAT KUVO3_CLI
check "kuvo3-cli is /usr/bin/kuvo3-cli" /usr/bin/kuvo3-cli "$(command -v kuvo3-cli)"
for program in kuvo3 kuvo3-cli kuvo3-import kuvo3-sample; do
    check "$program --version" "$program $version" "$(QT_QPA_PLATFORM=offscreen "$program" --version 2>&1)"
done

kuvo3-sample --root sample --preset small > sample.out 2>&1
check "kuvo3-sample writes the sample" 0 $?
cp -r sample built-sample
kuvo3-cli --root sample --dtm sample/dtm/sample.hdr > steps.out 2> steps.err
check "Steps 1-3 on the sample exit 0" 0 $?
"$build/kuvo3-cli" --root built-sample --dtm built-sample/dtm/sample.hdr > /dev/null 2>&1
for file in kuvo3_alat_heights.txt Regression_results.txt; do
    check "$file is the build's, byte for byte" yes \
        "$(cmp -s sample/data/$file built-sample/data/$file && [ -s sample/data/$file ] && echo yes || echo no)"
done
kuvo3-cli --root sample --dtm sample/dtm/sample.hdr --map --cell 20 --maps-dir maps > map.out 2> map.err
check "a map through kuvo3-cli exits 0 (kuvo3-cli-maps is found)" 0 $?
check "the map's GeoTIFFs and summary are written" "yes yes" \
    "$([ -s maps/Vol.tif ] && echo yes || echo no) $([ -s maps/map_summary.csv ] && echo yes || echo no)"
kuvo3-cli --root sample --validate sample/truth/plots_truth.csv --id plot \
    --columns Vol=vol_m3ha,G=g_m2ha,N=n_ha,HGM=hgm_m,DGM=dgm_cm > validate.out 2>&1
check "the validation exits 0" 0 $?
check "the validation writes its report" yes "$([ -s sample/validation/report.html ] && echo yes || echo no)"

laz=${KUVO3_SHARED_DATA:-$top/../shared/data}/bcts_4.laz
if [ -f "$laz" ]; then
    kuvo3-import points --root imported --shift 1630022,6227040 "$laz" > import.out 2> import.err
    check "kuvo3-import points on the LAZ file exits 0 (the decoder is found)" 0 $?
    check "every point of the LAZ file is read" yes "$(has '^points read: 591489$' import.out)"
else
    echo "not checked: no LAZ file at $laz, so the installed decoder is not run"
fi
kuvo3-import points --root imported2 missing.laz > /dev/null 2>&1
check "kuvo3-import with a missing file exits 1" 1 $?

MANPAGER=cat MANWIDTH=80 man kuvo3-cli > man.out 2> man.err
check "man kuvo3-cli renders" 0 $?
check "the man page holds the options" yes "$(has '--dtm' man.out)"
for program in kuvo3 kuvo3-import kuvo3-sample; do
    check "man $program renders" 0 "$(MANPAGER=cat man "$program" > /dev/null 2>&1; echo $?)"
done
desktop-file-validate /usr/share/applications/kuvo3.desktop > desktop.out 2>&1
check "the desktop entry passes desktop-file-validate" "0 " "$? $(cat desktop.out)"
check "the desktop entry's icon is installed" yes \
    "$([ -f /usr/share/icons/hicolor/scalable/apps/kuvo3.svg ] && echo yes || echo no)"
/usr/share/kuvo3/cluster/submit-map.sh --help > cluster.out 2>&1
check "the cluster scripts run from their installed folder" 0 $?
check "kuvo3-cli-maps is not on the PATH" "" "$(command -v kuvo3-cli-maps)"

cd / || exit 1
apt purge -y -qq kuvo3 > "$work/remove.log" 2>&1
check "apt-get purge kuvo3 exits 0" 0 $?
installed=0
check "no kuvo3 file is left" "no no" \
    "$([ -e /usr/bin/kuvo3-cli ] && echo yes || echo no) $([ -e /usr/share/kuvo3 ] && echo yes || echo no)"
finish_checks
