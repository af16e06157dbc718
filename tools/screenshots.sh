#!/usr/bin/env bash
# Screenshots of the window for the documentation, taken as a user would see them:
# runs kuvo3 on a virtual X display (xvfb) with a small window manager (twm), chooses
# the menu commands with xdotool and captures the screen with ImageMagick's import.
#   docs/window-message.png  Step 2 chosen before a terrain model is loaded: its message
#   docs/window-dialog.png   Step 1's file dialog in the terrain model's folder
#   docs/window-step1.png    the window after Step 1 has loaded a small terrain model
#   docs/window-repeated.png Step 3 on the small simulated forest: a repeated message
#                            with its check box ticked
#   docs/window-results.png  the results view (View > Results…) after that run, a row selected
#   docs/window-messages.png the Messages pane (View > Messages) after that run
# Usage: tools/screenshots.sh [BUILD_DIR]   (default build-window; kuvo3 is built if missing)
set -euo pipefail
cd "$(dirname "$0")/.."

caption="KUVO3 LiDAR-estimaattori: V,G,N,H,D r=11.28 m koealat"

# Waits until `$1` visible windows are named `$2` (20 s at most).
await_windows() {
  local tries
  for ((tries = 0; tries < 100; tries++)); do
    [ "$(xdotool search --onlyvisible --name "$2" 2>/dev/null | wc -l)" -ge "$1" ] && return 0
    sleep 0.2
  done
  echo "screenshots: no window named '$2' appeared" >&2
  return 1
}
# Chooses the command in place $1 of the File menu, whose title sits at the left end
# of the menu bar.
choose() {
  xdotool mousemove --window "$KUVO3_WINDOW" 18 10 click 1
  sleep 0.5
  local i
  for ((i = 0; i < $1; i++)); do xdotool key Down; done
  xdotool key Return
}

# Runs inside the virtual display: KUVO3_BIN, KUVO3_WORK and KUVO3_DOCS come from outside.
drive() {
  local work=$KUVO3_WORK docs=$KUVO3_DOCS
  # twm's own default fonts are not among the fonts of a bare X server; "fixed" is.
  cat > "$work/twmrc" <<'TWMRC'
RandomPlacement
UsePPosition "on"
NoGrabServer
DecorateTransients
BorderWidth 1
TitleFont "-misc-fixed-bold-r-normal--13-*-*-*-*-*-*-*"
ResizeFont "fixed"
MenuFont "fixed"
IconFont "fixed"
IconManagerFont "fixed"
TWMRC
  twm -f "$work/twmrc" >/dev/null 2>&1 &
  local wm=$!
  sleep 1

  # Started from the terrain model's folder, where the file dialog opens.
  (cd "$work/root/dtm" && exec "$KUVO3_BIN" --root "$work/root") &
  local app=$!

  await_windows 1 "$caption"
  KUVO3_WINDOW=$(xdotool search --onlyvisible --name "$caption" | head -n 1)
  sleep 1

  # Step 2 without a terrain model: its message box, titled with the program name.
  choose 2
  await_windows 1 "^KUVO3$"
  sleep 1
  import -window root -trim +repage "$docs/window-message.png"
  xdotool key Return
  sleep 0.5

  # Step 1: the header's name typed into the file dialog's name field.
  choose 1
  await_windows 1 "Header file for a height model"
  sleep 1
  import -window root -trim +repage "$docs/window-dialog.png"
  xdotool type --delay 150 "area.hdr"
  sleep 0.5
  xdotool key Return
  local tries
  for ((tries = 0; tries < 100; tries++)); do
    xdotool search --onlyvisible --name "Header file for a height model" >/dev/null 2>&1 || break
    sleep 0.2
  done
  xdotool mousemove --window "$KUVO3_WINDOW" 300 250
  sleep 1
  import -window root -trim +repage "$docs/window-step1.png"

  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true

  # Steps 1 and 3 from the keyboard on the small simulated forest.
  (cd "$work" && exec "$KUVO3_BIN" --root "$work/forest") &
  app=$!
  await_windows 1 "$caption"
  KUVO3_WINDOW=$(xdotool search --onlyvisible --name "$caption" | head -n 1)
  focus_main
  xdotool key ctrl+1
  await_windows 1 "Header file for a height model"
  sleep 1
  # The dialog opens in the folder of the last header (the first run's): the whole path.
  xdotool type --delay 50 "$work/forest/dtm/sample.hdr"
  xdotool key Return
  sleep 2
  focus_main
  xdotool key ctrl+3
  # Every message box of the run: the second "!" offers the check box, which is ticked.
  local box shown=0 quiet=0
  for ((tries = 0; tries < 300; tries++)); do
    box=$(xdotool search --onlyvisible --name '^KUVO3$' 2>/dev/null | head -n 1 || true)
    if [ -n "$box" ]; then
      shown=$((shown + 1))
      quiet=0
      sleep 0.5
      if [ "$shown" -eq 2 ]; then
        xdotool key Tab space
        sleep 0.5
        import -window root -trim +repage "$docs/window-repeated.png"
      fi
      xdotool key Return
    else
      # Eight seconds without a box after the first one: the step has ended.
      quiet=$((quiet + 1))
      if [ "$shown" -gt 0 ] && [ "$quiet" -ge 40 ]; then break; fi
    fi
    sleep 0.2
  done

  local results
  results=$(open_window ctrl+r "^KUVO3 results")
  xdotool mousemove --window "$results" 60 120 click 1
  sleep 0.5
  # The pointer rests on a plot: its line shows.
  xdotool mousemove --window "$results" 685 268
  sleep 2
  # Read through the screen, so that the tooltip window over it shows too.
  import -window "$results" -screen "$docs/window-results.png"

  # Every message of the run, shown or silenced, in the Messages pane.
  local pane
  pane=$(open_window ctrl+m "^Messages$")
  import -window "$pane" "$docs/window-messages.png"

  kill "$app" "$wm" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
}

# Opens a window of the main window's with key $1 (tried three times: the key may
# arrive before the focus), waits for it by its name $2, moves it to the top left corner
# and prints its id.
open_window() {
  local tries
  for ((tries = 0; tries < 3; tries++)); do
    focus_main
    xdotool key "$1"
    sleep 2
    xdotool search --onlyvisible --name "$2" >/dev/null 2>&1 && break
  done
  await_windows 1 "$2" >&2
  local id
  id=$(xdotool search --onlyvisible --name "$2" | head -n 1)
  xdotool windowmove "$id" 0 0
  sleep 1
  echo "$id"
}

# Gives the main window the keyboard focus (twm's focus follows the pointer).
focus_main() {
  xdotool mousemove 1 1
  sleep 0.2
  xdotool mousemove --window "$KUVO3_WINDOW" 300 250
  xdotool windowfocus "$KUVO3_WINDOW" 2>/dev/null || true
  sleep 0.5
}

if [ "${1:-}" = "--drive" ]; then
  [ -n "${KUVO3_TRACE:-}" ] && set -x
  drive
  exit 0
fi

build=${1:-build-window}
for tool in xvfb-run xdotool twm import; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (tools/setup.sh installs it)" >&2; exit 1; }
done
if [ ! -x "$build/app/window/kuvo3" ] || [ ! -x "$build/kuvo3-sample" ]; then
  cmake -S . -B "$build" -G Ninja -DKUVO3_BUILD_WINDOW=ON -DKUVO3_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build "$build" -j 2 --target kuvo3 kuvo3-sample
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A terrain model of 40 x 30 cells at height 0 (a raster of zero bytes) and its header.
mkdir -p "$work/root/dtm" docs
head -c $((40 * 30 * 4)) /dev/zero > "$work/root/dtm/area.bin"
printf '40\r\n30\r\n3400000\r\n6900000\r\n2\r\n-9999\r\narea.bin\r\n' > "$work/root/dtm/area.hdr"
# The small simulated forest (16 plots) for Step 3 and the results view.
"$build/kuvo3-sample" --root "$work/forest" --preset small >/dev/null

# The settings of these runs stay in the work folder.
XDG_CONFIG_HOME=$work/config KUVO3_BIN=$(realpath "$build/app/window/kuvo3") KUVO3_WORK=$work KUVO3_DOCS=$(realpath docs) \
  xvfb-run -a -s "-screen 0 1280x800x24 -br" bash "$0" --drive
echo "screenshots: docs/window-message.png docs/window-dialog.png docs/window-step1.png" \
  "docs/window-repeated.png docs/window-results.png docs/window-messages.png"
