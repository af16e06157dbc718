#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once in a normal
# build (with the README's commands), then the Debian package (built, installed, run and
# removed, as root), once more under AddressSanitizer and UndefinedBehaviorSanitizer, and
# the fuzz targets for a few seconds each.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)

echo "== build and test (build/)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== the Debian package: the README's package commands, the installed programs, removal"
status=0
bash tests/package/package_test.sh || status=$?
if [ "$status" -eq 77 ]; then
  echo "(the package test was skipped: it installs a package, which needs root)"
elif [ "$status" -ne 0 ]; then
  exit "$status"
fi

echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize/)"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKUVO3_SANITIZE=ON \
  -DKUVO3_BUILD_BENCHMARKS=OFF -DKUVO3_BUILD_WINDOW=OFF >/dev/null
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

echo "== fuzz targets, built with clang under ASan and UBSan, a few seconds each (build-fuzz/)"
FUZZ_JOBS="$jobs" bash tools/fuzz.sh "${KUVO3_FUZZ_SECONDS:-5}"
