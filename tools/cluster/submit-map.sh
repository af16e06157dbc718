#!/usr/bin/env bash
# Submits a map to Slurm: its parts as one job array, and a job that joins them into
# mosaics once every part has completed.
#
#   submit-map.sh [--wait] [--cell METRES] [--extent X0,Y0,X1,Y1] [--crs EPSG:N] [--only LIST]
#                 ROOT HEADER MAPS_DIR PARTS [SBATCH OPTIONS...]
#
#   --wait         wait for the join job and exit with its status (0 when the mosaics are written)
#   --cell METRES  the map's cell (kuvo3-cli's default when not given)
#   --extent, --crs  passed on to kuvo3-cli --map
#   --only LIST    submit only these parts (a Slurm array list: "2", "1,3", "2-4"), e.g. to
#                  run again the parts of an earlier submission that did not complete
#
# SBATCH OPTIONS (--partition, --account, --time, --cpus-per-task, --mem ...) apply to the
# parts and the join alike. Each part runs with as many threads as --cpus-per-task gives it.
# Logs: MAPS_DIR/logs/. The batch command is $KUVO3_CLI, else kuvo3-cli on the PATH; the
# jobs see the environment of this command.
#
# Prints "parts job ID" and "join job ID" on standard output.
# Exit codes: 0 submitted (with --wait: mosaics written); 1 a job failed or was cancelled;
# 2 usage error.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
usage="usage: submit-map.sh [--wait] [--cell METRES] [--extent X0,Y0,X1,Y1] [--crs EPSG:N] [--memory-mb MB] [--only LIST] ROOT HEADER MAPS_DIR PARTS [SBATCH OPTIONS...]"
say() { echo "submit-map: $*" >&2; }

wait_join=0
cell=
only=
map_options=()
positional=()
sbatch_options=()
while [ $# -gt 0 ]; do
  case $1 in
    --wait) wait_join=1 ;;
    --cell) [ $# -ge 2 ] || { say "--cell needs a value"; exit 2; }; cell=$2; shift ;;
    --cell=*) cell=${1#--cell=} ;;
    --extent | --crs | --memory-mb) [ $# -ge 2 ] || { say "$1 needs a value"; exit 2; }; map_options+=("$1" "$2"); shift ;;
    --extent=* | --crs=* | --memory-mb=*) map_options+=("${1%%=*}" "${1#*=}") ;;
    --only) [ $# -ge 2 ] || { say "--only needs a value"; exit 2; }; only=$2; shift ;;
    --only=*) only=${1#--only=} ;;
    --array | --array=* | -a) say "the array is set from PARTS (and --only), not by $1"; exit 2 ;;
    -h | --help) echo "$usage"; exit 0 ;;
    *)
      if [ ${#positional[@]} -lt 4 ]; then positional+=("$1"); else sbatch_options+=("$1"); fi
      ;;
  esac
  shift
done
if [ ${#positional[@]} -ne 4 ]; then
  echo "$usage" >&2
  exit 2
fi
root=${positional[0]} header=${positional[1]} maps_dir=${positional[2]} parts=${positional[3]}
if ! [[ $parts =~ ^[1-9][0-9]*$ ]]; then
  say "PARTS must be a whole number from 1 on, not \"$parts\""
  exit 2
fi
if [ -n "$only" ] && ! [[ $only =~ ^[0-9]+(-[0-9]+)?(,[0-9]+(-[0-9]+)?)*$ ]]; then
  say "--only takes part numbers such as 2, 1,3 or 2-4, not \"$only\""
  exit 2
fi
for p in $(tr ',-' '  ' <<<"$only"); do
  if [ "$p" -lt 1 ] || [ "$p" -gt "$parts" ]; then
    say "--only: part $p is not one of 1-$parts"
    exit 2
  fi
done
for command in sbatch scontrol; do
  command -v "$command" >/dev/null || { say "$command is missing: is this a Slurm login node?"; exit 1; }
done

# The jobs may start on other nodes and in another folder: absolute paths only.
absolute() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
root=$(absolute "$root")
header=$(absolute "$header")
maps_dir=$(absolute "$maps_dir")
mkdir -p "$maps_dir/logs"

array_job=$(sbatch --parsable --array="${only:-1-$parts}" \
  --output="$maps_dir/logs/part-%a-of-$parts-job-%A.out" "${sbatch_options[@]}" \
  "$here/kuvo3-map.sbatch" "$root" "$header" "$maps_dir" "$parts" "$cell" "${map_options[@]}")
array_job=${array_job%%;*}
echo "parts job $array_job"

# --kill-on-invalid-dep: when a part fails or is cancelled, the join is cancelled
# instead of waiting for ever.
join_job=$(sbatch --parsable --dependency="afterok:$array_job" --kill-on-invalid-dep=yes \
  --output="$maps_dir/logs/join-job-%j.out" "${sbatch_options[@]}" "$here/kuvo3-join.sbatch" "$maps_dir")
join_job=${join_job%%;*}
echo "join job $join_job"
((wait_join)) || exit 0

# Waiting by asking for the join's state every KUVO3_POLL_SECONDS (default 10) rather
# than with sbatch --wait, which reports 0 also for a job cancelled before it ran, and
# whose pauses grow to half a minute.
job_field() {  # job_field JOB FIELD: the field of the job's first record
  scontrol show job -o "$1" 2>/dev/null | head -n 1 | tr ' ' '\n' | sed -n "s/^$2=//p"
}
job_state() {
  local state
  state=$(job_field "$1" JobState)
  if [ -z "$state" ] && command -v sacct >/dev/null; then
    state=$(sacct -n -X -P -j "$1" -o State 2>/dev/null | head -n 1 | cut -d' ' -f1)
  fi
  echo "$state"
}
poll=${KUVO3_POLL_SECONDS:-10}
unanswered=0
while :; do
  state=$(job_state "$join_job")
  case $state in
    "") # the controller did not answer (busy, restarting): ask again, a few times
      unanswered=$((unanswered + 1))
      ((unanswered < 5)) || break
      sleep "$poll" ;;
    PENDING | CONFIGURING | RUNNING | COMPLETING | SUSPENDED | REQUEUED | REQUEUE_HOLD | REQUEUE_FED | RESIZING | SIGNALING | STAGE_OUT)
      unanswered=0
      sleep "$poll" ;;
    *) break ;;
  esac
done
if [ "$state" = COMPLETED ]; then
  say "the mosaics are in $maps_dir"
  exit 0
fi
exit_code=$(job_field "$join_job" ExitCode)
say "the join job $join_job ended as ${state:-an unknown state (its record is gone)}"
tasks=$(scontrol show job -o "$array_job" 2>/dev/null |
  sed -n 's/.*ArrayTaskId=\([^ ]*\) .*JobState=\([^ ]*\) .*/\1 \2/p' | grep -v ' COMPLETED$' || true)
if [ -n "$tasks" ]; then
  say "parts that did not complete (part state):"
  sed 's/^/  /' <<<"$tasks" >&2
  say "run them again with: submit-map.sh --only $(cut -d' ' -f1 <<<"$tasks" | paste -sd,) ..."
fi
exit_code=${exit_code%%:*}
if [ "$state" = FAILED ] && [ "${exit_code:-0}" -gt 0 ] 2>/dev/null; then exit "$exit_code"; fi
exit 1
