#!/usr/bin/env bash
# The main job on the bundled sample: installs what is missing, builds the batch
# command, generates a simulated forest under sample/ (unless it is there already),
# runs Steps 1, 2 and 3 on it and prints a summary of the results.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
# The same Release folder as the README's install section and tools/package.sh.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKUVO3_BUILD_TESTS=OFF -DKUVO3_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-release -j "$jobs" --target kuvo3-cli kuvo3-cli-maps kuvo3-sample

root=$PWD/sample
if [ ! -f "$root/dtm/sample.hdr" ]; then
  echo "== generating the simulated forest under $root"
  build-release/kuvo3-sample --root "$root" --preset small
fi

echo "== running Steps 1, 2 and 3"
start=$(date +%s.%N)
set +e
build-release/kuvo3-cli --root "$root" --dtm "$root/dtm/sample.hdr" 2> "$root/messages.txt" | tail -n 3
status=${PIPESTATUS[0]}
set -e
end=$(date +%s.%N)
if [ "$status" -ne 0 ]; then
  echo "kuvo3-cli failed (exit $status):" >&2
  tail -n 5 "$root/messages.txt" >&2
  exit "$status"
fi

heights="$root/data/kuvo3_alat_heights.txt"
results="$root/data/Regression_results.txt"
echo
echo "Plot heights: $heights"
echo "Results:      $results"
awk -v s="$start" -v e="$end" 'BEGIN { printf "Run time:     %.1f s\n", e - s }'
echo "Messages:     $(wc -l < "$root/messages.txt") (in $root/messages.txt)"
sort "$root/messages.txt" | uniq -c | sort -rn | head -n 5 | sed 's/^/  /'
echo
tr -d '\r' < "$results" | awk -F, '
  NR == 1 { next }
  {
    plots++
    for (i = 4; i <= 8; i++) {
      if ($i == "") { empty[i]++; continue }
      v = $i + 0; n[i]++; sum[i] += v
      if (!(i in min) || v < min[i]) min[i] = v
      if (!(i in max) || v > max[i]) max[i] = v
    }
  }
  END {
    split("Plot_ID X Y Vol G N HGM DGM", name, " ")
    split("m3/ha m2/ha 1/ha m cm", unit, " ")
    printf "%d plots estimated\n", plots
    printf "%-5s %-6s %10s %10s %10s %6s\n", "", "", "mean", "min", "max", "empty"
    for (i = 4; i <= 8; i++) {
      if (n[i] > 0) printf "%-5s %-6s %10.1f %10.1f %10.1f %6d\n", name[i], unit[i - 3], sum[i] / n[i], min[i], max[i], empty[i]
      else printf "%-5s %-6s %10s %10s %10s %6d\n", name[i], unit[i - 3], "-", "-", "-", empty[i]
    }
  }'

echo
echo "== validating the estimates against the sample's field truth (truth/plots_truth.csv)"
build-release/kuvo3-cli --root "$root" --validate "$root/truth/plots_truth.csv" --id plot \
  --columns Vol=vol_m3ha,G=g_m2ha,N=n_ha,HGM=hgm_m,DGM=dgm_cm

# Local models: the 16 plots above are too few to fit every model (DGM has 8 coefficients
# and needs 24 plots), so they are calibrated on a larger simulated forest of 160 field
# plots, then tried on a second forest of another seed and stand mix.
columns=Vol=vol_m3ha,G=g_m2ha,N=n_ha,HGM=hgm_m,DGM=dgm_cm
forest() {  # forest ROOT SEED: a 4 x 4 tile forest of 160 plots
  [ -f "$1/dtm/sample.hdr" ] || build-release/kuvo3-sample --root "$1" --seed "$2" --tiles-x 4 --tiles-y 4 \
    --plots-per-tile 10 > /dev/null
}
calibration=$root/calibration
check=$root/check
echo
echo "== calibrating the models on the field plots of a second simulated forest ($calibration, 160 plots)"
forest "$calibration" 11
build-release/kuvo3-cli --root "$calibration" --dtm "$calibration/dtm/sample.hdr" --step3 \
  --features "$calibration/data/kuvo3_features.csv" > /dev/null 2> "$calibration/messages.txt"
build-release/kuvo3-cli --root "$calibration" --calibrate "$calibration/truth/plots_truth.csv" --id plot \
  --columns "$columns"

echo
echo "== a third forest (another seed and stand mix, $check): the fixed models against the calibrated ones"
forest "$check" 23
for models in fixed calibrated; do
  option=()
  [ "$models" = calibrated ] && option=(--models "$calibration/data/kuvo3_models.txt")
  build-release/kuvo3-cli --root "$check" --dtm "$check/dtm/sample.hdr" --step3 "${option[@]}" \
    > /dev/null 2> "$check/messages-$models.txt"
  echo "-- $models models"
  build-release/kuvo3-cli --root "$check" --validate "$check/truth/plots_truth.csv" --id plot \
    --columns "$columns" --report-dir "$check/validation-$models" | sed -n '1,6p'
done
