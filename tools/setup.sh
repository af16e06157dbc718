#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running the project need.
# Only what is missing is installed; the list of packages is printed first.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
  qt6-base-dev libgl-dev libxcb1-dev
  xvfb xauth imagemagick
  xdotool twm xfonts-base
  libgdal-dev libproj-dev
  libcairo2-dev libpng-dev fonts-dejavu-core
  python3
  slurmctld slurmd slurm-client munge gdal-bin
  clang libclang-rt-14-dev
  help2man dpkg-dev desktop-file-utils
)

# node and npm run the LAZ decoder of kuvo3-import. Debian's nodejs and npm, unless a node
# with its own npm is installed already.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

# The LAZ decoder (laz-perf, pinned in import/lazperf/package-lock.json), once.
install_lazperf() {
  local dir
  dir="$(cd "$(dirname "$0")/.." && pwd)/import/lazperf"
  if [ -d "$dir/node_modules/laz-perf" ] || [ ! -f "$dir/package-lock.json" ]; then
    return 0
  fi
  echo "setup: installing laz-perf in $dir (npm ci)"
  if ! (cd "$dir" && npm ci --no-audit --no-fund --silent); then
    echo "setup: npm ci failed; kuvo3-import will read LAS but not LAZ" >&2
  fi
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all required packages are installed"
  install_lazperf
  exit 0
fi

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
install_lazperf
