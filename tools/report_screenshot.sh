#!/usr/bin/env bash
# Takes the README's screenshots of a validation report in headless Chromium.
# Usage: tools/report_screenshot.sh REPORT_HTML [OUT_DIR]   (needs the Debian package chromium)
set -euo pipefail
report=$(realpath "$1")
out=${2:-docs}
profile=$(mktemp -d)
tall=$(mktemp --suffix=.png)
trap 'rm -rf "$profile" "$tall"' EXIT
shoot() {  # shoot WIDTHxHEIGHT FILE
  chromium --headless --no-sandbox --disable-gpu --disable-background-networking --disable-component-update \
    --disable-sync --no-first-run --user-data-dir="$profile" --hide-scrollbars \
    --window-size="${1/x/,}" --screenshot="$2" "file://$report" 2>/dev/null
}
shoot 1240x1500 "$out/validation-report.png"
# The stem number section, where the sparse old stands' negative estimates show.
shoot 1240x5200 "$tall"
convert "$tall" -crop 1240x925+0+2305 +repage -strip "$out/validation-report-n.png"
