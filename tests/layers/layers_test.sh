#!/usr/bin/env bash
# The source's layers: a folder includes only folders below it (or itself), so that the
# engine knows nothing of the maps or the fronts, and the maps nothing of the fronts.
# Usage: layers_test.sh SOURCE_DIR
set -u
cd "$1" || exit 1

declare -A rank=(
  [common]=0
  [terrain]=1 [drawing]=1
  [pulses]=2
  [estimation]=3 [import]=3
  [engine]=4 [validation]=4
  [maps]=5 [calibration]=5
  [export]=6 [stands]=6
  [app]=7
)

status=0
while IFS= read -r file; do
  folder=${file%%/*}
  if [[ -z ${rank[$folder]+set} ]]; then
    echo "$file: the folder $folder has no layer here; give it one"
    status=1
    continue
  fi
  while IFS= read -r included; do
    target=${included%%/*}
    [[ $target == "$folder" || -z ${rank[$target]+set} ]] && continue
    if (( rank[$target] > rank[$folder] )); then
      echo "$file includes $included: $target lies above $folder"
      status=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\/[^"]*\)".*/\1/p' "$file")
done < <(git ls-files -- '*.h' '*.cpp' ':!:tests/*' ':!:bench/*' ':!:fuzz/*' ':!:tools/*' 2>/dev/null ||
         find . -path ./build -prune -o \( -name '*.h' -o -name '*.cpp' \) -print | sed 's|^\./||' |
         grep -v '^\(tests\|bench\|fuzz\|tools\|build[^/]*\)/')
exit $status
