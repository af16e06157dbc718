#!/usr/bin/env bash
# Builds the Debian package kuvo3_VERSION_amd64.deb (CPack from a build folder) and prints
# its path. The version is the one in CMakeLists.txt's project(), which every program
# prints with --version.
#
#   tools/package.sh [BUILD_DIR [OUT_DIR]]
#
# BUILD_DIR: a build folder to package, built first where anything is out of date
# (default build-release/, the Release folder tools/demo.sh and the README's install
# section use, configured here with the window and kuvo3-import). The package lands in
# OUT_DIR (default: the checkout's top folder).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-release}
out=${2:-$top}
mkdir -p "$out"
build=$(realpath -m "$build")
out=$(realpath "$out")
cd "$top"

bash tools/setup.sh >&2

jobs=$(nproc 2>/dev/null || echo 2)
if [ $# -eq 0 ] || [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKUVO3_BUILD_TESTS=OFF \
    -DKUVO3_BUILD_BENCHMARKS=OFF -DKUVO3_BUILD_WINDOW=ON -DKUVO3_BUILD_IMPORT=ON >/dev/null
fi
cmake --build "$build" -j "$jobs" >&2
if [ ! -f "$build/man/kuvo3-cli.1.gz" ]; then
  echo "package: no man pages in $build/man: help2man is missing (tools/setup.sh installs it); configure $build again" >&2
  exit 1
fi

staging="$build/package"
rm -rf "$staging"
(cd "$build" && cpack -G DEB -B "$staging" >/dev/null)
shopt -s nullglob
debs=("$staging"/kuvo3_*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "package: cpack wrote ${#debs[@]} packages to $staging, not one" >&2
  exit 1
fi
mv -f "${debs[0]}" "$out/"
echo "$out/$(basename "${debs[0]}")"
