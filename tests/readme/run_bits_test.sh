#!/usr/bin/env bash
# Every script of the repository can be run as the README prints it (tools/demo.sh, not
# bash tools/demo.sh): a file that starts with #! has its run bit, and a file with a run
# bit starts with #!. In a git checkout the modes are those git records (what a fresh
# clone gets); elsewhere those of the files on disk.
# Usage: run_bits_test.sh SOURCE_DIR
set -u
src=$(realpath "$1")
bad=0
listed=0
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    list() { git -C "$src" ls-files -s -z | tr '\0' '\n' | awk '{ mode = $1; sub(/^[^\t]*\t/, ""); print mode " " $0 }'; }
else
    list() {
        (cd "$src" && find . -type f -not -path './.git/*' -not -path './build*' -not -path './sample/*' \
            -not -path '*/node_modules/*' -not -path './bench/.data/*' -printf '%P\n') |
            while read -r path; do
                if [ -x "$src/$path" ]; then echo "100755 $path"; else echo "100644 $path"; fi
            done
    }
fi
while read -r mode path; do
    [ -f "$src/$path" ] || continue
    listed=$((listed + 1))
    if [ "$(head -c 2 "$src/$path")" = '#!' ]; then
        [ "$mode" = 100755 ] || { echo "FAIL: $path starts with #! but has no run bit ($mode)"; bad=$((bad + 1)); }
    else
        [ "$mode" != 100755 ] || { echo "FAIL: $path has a run bit but no #! line"; bad=$((bad + 1)); }
    fi
done < <(list)
echo "$listed files checked, $bad without the right run bit"
if [ "$bad" -ne 0 ]; then
    echo "set it with: git update-index --chmod=+x FILE (and chmod +x FILE)"
    exit 1
fi
[ "$listed" -gt 0 ]
