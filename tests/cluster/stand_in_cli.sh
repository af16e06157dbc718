#!/usr/bin/env bash
# A stand-in for kuvo3-cli's map options, to test the scheduler scripts on their own:
#   --root R --dtm H --map --maps-dir D [--part K/N] [--jobs J] [--cell C]
#       writes D/rows.txt (or D/part-K-of-N/rows.txt with --part): the map's 12 rows, or
#       the K-th of N bands of them, each line naming its row and the cell. The file is
#       written as rows.txt.partial and renamed when complete; with
#       STAND_IN_PAUSE=K:S part K pauses S seconds half-way through its file.
#       Fails when the --dtm file does not exist.
#   --maps-dir D --join-parts
#       writes D/rows.txt joined from the parts of the one N found in D; fails when a part
#       is missing.
set -euo pipefail
rows=12
STAND_IN_PAUSE=${STAND_IN_PAUSE:-}
maps_dir= part= join=0 cell=20 map=0 dtm=
while [ $# -gt 0 ]; do
  case $1 in
    --maps-dir) maps_dir=$2; shift ;;
    --part) part=$2; shift ;;
    --cell) cell=$2; shift ;;
    --dtm) dtm=$2; shift ;;
    --root | --jobs) shift ;;
    --map) map=1 ;;
    --join-parts) join=1 ;;
    *) echo "stand-in: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
[ -n "$maps_dir" ] || { echo "stand-in: --maps-dir missing" >&2; exit 2; }

if ((join)); then
  parts=$(find "$maps_dir" -maxdepth 1 -name 'part-*-of-*' -printf '%f\n' | sed 's/.*-of-//' | sort -u)
  [ "$(wc -w <<<"$parts")" -eq 1 ] || { echo "stand-in: no single number of parts in $maps_dir" >&2; exit 1; }
  tmp=$maps_dir/.rows.txt.tmp
  : >"$tmp"
  for ((k = 1; k <= parts; k++)); do
    file=$maps_dir/part-$k-of-$parts/rows.txt
    [ -f "$file" ] || { echo "stand-in: part $k of $parts is missing" >&2; rm -f "$tmp"; exit 1; }
    cat "$file" >>"$tmp"
  done
  mv "$tmp" "$maps_dir/rows.txt"
  exit 0
fi

((map)) || { echo "stand-in: --map or --join-parts needed" >&2; exit 2; }
[ -f "$dtm" ] || { echo "stand-in: cannot read $dtm" >&2; exit 1; }
first=0 last=$rows out=$maps_dir k=0
if [ -n "$part" ]; then
  k=${part%/*} n=${part#*/}
  first=$(((k - 1) * rows / n)) last=$((k * rows / n))
  out=$maps_dir/part-$k-of-$n
fi
mkdir -p "$out"
tmp=$out/rows.txt.partial
: >"$tmp"
for ((r = first; r < last; r++)); do
  echo "row $r cell $cell" >>"$tmp"
  if ((r == (first + last) / 2)) && [ "${STAND_IN_PAUSE%%:*}" = "$k" ]; then sleep "${STAND_IN_PAUSE#*:}"; fi
done
mv "$tmp" "$out/rows.txt"
