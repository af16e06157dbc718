#!/usr/bin/env bash
# Takes the README's screenshots of a validation report in headless Chromium.
# Usage: tools/report_screenshot.sh REPORT_HTML [OUT_DIR]   (needs the Debian package chromium)
set -euo pipefail
report=$(realpath "$1")
out=${2:-docs}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shoot() {  # shoot WIDTHxHEIGHT PNG HTML, each time with a fresh profile
  local profile
  profile=$(mktemp -d -p "$work")
  chromium --headless --no-sandbox --disable-gpu --disable-background-networking --disable-component-update \
    --disable-sync --no-first-run --user-data-dir="$profile" --hide-scrollbars \
    --window-size="${1/x/,}" --screenshot="$2" "file://$3" 2>/dev/null
}
shoot 1240x1500 "$out/validation-report.png" "$report"
# The stem number section alone, where the sparse old stands' negative estimates show.
sed 's|</head>|<style>body > *:not(#N) { display: none; }</style></head>|' "$report" > "$work/n.html"
shoot 1240x960 "$out/validation-report-n.png" "$work/n.html"
