#!/usr/bin/env bash
# Writes the README's fenced sh blocks into OUT_DIR, one file per block in README order,
# named NN-TAG.sh. The tag is the word after "sh" on the opening fence:
#   ```sh           run as printed, from the checkout's top folder (tests/readme/readme_commands_test.sh)
#   ```sh laz       run as printed in a folder holding the survey.laz and plots.shp it names
#   ```sh slurm     run as printed where a one-node Slurm can start (root, Debian's slurm packages)
#   ```sh package   run as printed by tests/package/package_test.sh (it installs the package)
#   ```sh example   not run: placeholders or paths of real data
# Fails (exit 1) on a block with another tag, or a shell block fenced as bash, shell or console.
# Usage: readme_blocks.sh README OUT_DIR
set -euo pipefail
readme=$1
out=$2
mkdir -p "$out"
awk -v out="$out" '
  function fail(text) { print FILENAME ":" FNR ": " text > "/dev/stderr"; bad = 1 }
  /^```/ {
    if (state == 0) {
      info = substr($0, 4)
      if (info ~ /^(bash|shell|console|zsh)( |$)/) fail("fence the commands as sh (with a tag when they are not run): " $0)
      if (info ~ /^sh( |$)/) {
        tag = info; sub(/^sh */, "", tag)
        if (tag == "") tag = "run"
        if (tag !~ /^(run|laz|slurm|package|example)$/) fail("unknown tag \"" tag "\" on " $0)
        n++
        file = sprintf("%s/%02d-%s.sh", out, n, tag)
        printf "" > file
        state = 1
      } else {
        state = 2
      }
    } else {
      if (state == 1) close(file)
      state = 0
    }
    next
  }
  state == 1 { print > file }
  END { exit bad }
' "$readme"
