#!/usr/bin/env bash
#SBATCH --job-name=kuvo3-map
#SBATCH --output=kuvo3-map-%A_%a.out
# One part of a map, run as a task of a Slurm job array: task K of the array computes
# the K-th of PARTS bands of tile rows into MAPS_DIR/part-K-of-PARTS/.
#
#   sbatch --array=1-PARTS [--cpus-per-task=C] kuvo3-map.sbatch ROOT HEADER MAPS_DIR PARTS [CELL [KUVO3-CLI OPTIONS...]]
#
# PARTS is given rather than taken from the array's size, so that one part can be run
# again on its own (sbatch --array=K ...). The threads of the map follow the task's
# CPUs (--cpus-per-task; one when not given). The batch command is $KUVO3_CLI, else
# kuvo3-cli on the PATH. A part writes its files under temporary names and renames
# them when complete, so a task that is killed leaves no half-written map behind, and
# running it again gives the same files.
set -euo pipefail

if [ $# -lt 4 ] || [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  echo "usage: sbatch --array=1-PARTS kuvo3-map.sbatch ROOT HEADER MAPS_DIR PARTS [CELL [KUVO3-CLI OPTIONS...]]" >&2
  exit 2
fi
root=$1 header=$2 maps_dir=$3 parts=$4 cell=${5:-}
shift $(($# < 5 ? $# : 5))

cell_option=()
[ -n "$cell" ] && cell_option=(--cell "$cell")
echo "kuvo3-map: part $SLURM_ARRAY_TASK_ID of $parts on $(hostname -s), ${SLURM_CPUS_PER_TASK:-1} CPUs, job ${SLURM_ARRAY_JOB_ID:-?}_$SLURM_ARRAY_TASK_ID"
exec "${KUVO3_CLI:-kuvo3-cli}" --root "$root" --dtm "$header" --map --maps-dir "$maps_dir" \
  --part "$SLURM_ARRAY_TASK_ID/$parts" --jobs "${SLURM_CPUS_PER_TASK:-1}" "${cell_option[@]}" "$@"
