#!/usr/bin/env bash
#SBATCH --job-name=kuvo3-join
#SBATCH --output=kuvo3-join-%j.out
# Joins the parts of a map into GDAL VRT mosaics (MAPS_DIR/Vol.vrt ...). Submitted by
# submit-map.sh to run after every task of the parts' job array has completed.
#
#   sbatch --dependency=afterok:ARRAY_JOB kuvo3-join.sbatch MAPS_DIR
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: sbatch kuvo3-join.sbatch MAPS_DIR" >&2
  exit 2
fi
echo "kuvo3-join: joining the parts in $1 on $(hostname -s), job ${SLURM_JOB_ID:-?}"
exec "${KUVO3_CLI:-kuvo3-cli}" --maps-dir "$1" --join-parts
