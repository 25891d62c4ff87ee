#!/usr/bin/env bash
# Renders the images of resources/images/*.svg to PNG at 1x and 2x (and the application icon at its sizes) and
# writes resources/images.qrc, which compiles them in by resource id. The PNGs are committed, so the build needs
# no renderer; run this after changing an SVG, or to remake the images at other sizes. Needs rsvg-convert
# (Debian's librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../resources"

# source, resource id, width and height at 1x (2x doubles both).
images=(
  "check_checked_hovered   213  20  20"
  "check_checked           214  20  20"
  "check_unchecked_hovered 215  20  20"
  "check_unchecked         216  20  20"
  "check_checked_disabled  368  20  20"
  "arrow_up                235  20  20"
  "arrow_up_hovered        236  20  20"
  "arrow_down              237  20  20"
  "arrow_down_hovered      238  20  20"
  "header                  320 640 198"
  "header_uninstall        322 640 198"
  "completion_header       359 640 198"
  "completion_picture      360 120 120"
  "dialog_header           312 500  80"
  "splash_picture          330 260  80"
)
icon_sizes=(16 24 32 48 64 128 256)

mkdir -p images/png
entries=()
for line in "${images[@]}"; do
  read -r name id width height <<<"$line"
  rsvg-convert -w "$width" -h "$height" -o "images/png/$name.png" "images/$name.svg"
  rsvg-convert -w $((width * 2)) -h $((height * 2)) -o "images/png/$name@2x.png" "images/$name.svg"
  entries+=("    <file alias=\"images/$id.png\">images/png/$name.png</file>"
            "    <file alias=\"images/$id@2x.png\">images/png/$name@2x.png</file>")
done
for size in "${icon_sizes[@]}"; do
  rsvg-convert -w "$size" -h "$size" -o "images/png/app_icon-$size.png" images/app_icon.svg
  entries+=("    <file alias=\"images/128-$size.png\">images/png/app_icon-$size.png</file>")
done

{
  echo '<!DOCTYPE RCC><RCC version="1.0">'
  echo '  <!-- Written by scripts/render_images.sh. -->'
  echo '  <qresource prefix="/">'
  printf '%s\n' "${entries[@]}"
  echo '  </qresource>'
  echo '</RCC>'
} >images.qrc
echo "Rendered ${#images[@]} images at 1x and 2x and the icon at ${#icon_sizes[@]} sizes."
