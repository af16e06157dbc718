#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) in build-fuzz/ and runs each of
# them for SECONDS seconds (default 60) from seeds made by kuvo3-fuzz-seeds, with the
# dictionary fuzz/kuvo3.dict. The corpora grow in build-fuzz/corpus/TARGET; a finding is
# written to build-fuzz/findings/ and ends the script with exit 1.
# Usage: tools/fuzz.sh [SECONDS] (KUVO3_FUZZ_TARGETS="las_points results" runs only those)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DKUVO3_BUILD_FUZZERS=ON -DKUVO3_BUILD_TESTS=OFF -DKUVO3_BUILD_BENCHMARKS=OFF -DKUVO3_BUILD_WINDOW=OFF >/dev/null
read -r -a targets <<< "${KUVO3_FUZZ_TARGETS:-terrain_header plot_file tile las_points plot_table field_table results models_file features_table}"
cmake --build "$build" -j "${FUZZ_JOBS:-2}" --target "${targets[@]/#/fuzz_}" kuvo3-fuzz-seeds

seeds=$build/seeds
rm -rf "$seeds"
"$build/fuzz/kuvo3-fuzz-seeds" "$seeds"
mkdir -p "$build/findings"

status=0
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  echo "== fuzz_$target for ${seconds} s"
  if ! ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -dict=fuzz/kuvo3.dict -max_len=65536 \
      -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/findings/$target-" "$corpus" "$seeds/$target" 2> "$build/fuzz_$target.log"; then
    echo "fuzz_$target found a fault; see $build/fuzz_$target.log and $build/findings/"
    tail -n 40 "$build/fuzz_$target.log"
    status=1
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb|^#[0-9]+ *DONE' "$build/fuzz_$target.log" || true
done
exit $status
