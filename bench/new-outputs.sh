#!/usr/bin/env bash
# AVIF, HEIC and JPEG XL encodes: our command line beside the libraries' own
# tools (heif-enc -A, heif-enc, cjxl) at the same settings, on the same PNG
# files, each run pinned to one core. Prints seconds per megapixel (best of
# three) and the peak memory of each program. Run it on a quiet machine.
#   bench/new-outputs.sh [vantile-cli]   (default: build/src/cli/vantile-cli)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build/src/cli/vantile-cli}
shared=${VANTILE_SHARED_DIR:-$root/../shared}
work=/tmp/vantile-new-outputs-bench
rm -rf "$work" && mkdir -p "$work/in" "$work/out"
pin="taskset -c 0"

# The workload: the phone photo (2566 x 3313) and two landscape photos, as PNG.
heif-convert -q 100 "$shared/photos/heic/IMG_5195.HEIC" "$work/in/phone.png" >/dev/null
for n in 1 2; do
  convert "$shared/photos/orientation/landscape_$n.jpg" "$work/in/landscape_$n.png"
done
files=("$work"/in/*.png)
megapixels=$(for f in "${files[@]}"; do identify -format '%w %h\n' "$f"; done |
  awk '{s += $1 * $2} END {printf "%.3f", s / 1e6}')
echo "workload: ${#files[@]} files, $megapixels MP"

# "seconds peak-KB" for one pass over every file: the best of three runs in
# processor time (user and system, which a busy machine disturbs less than
# the clock), the largest peak of any single file.
measure() {
  local best=999999 peak=0
  for _ in 1 2 3; do
    local total=0
    for f in "${files[@]}"; do
      local name
      name=$(basename "${f%.png}")
      /usr/bin/time -o "$work/time" -f "%U %S %M" $pin "$@" "$f" "$work/out/$name" >/dev/null 2>&1
      local line
      line=$(tail -1 "$work/time")
      read -r user system kb <<<"$line"
      total=$(echo "$total + $user + $system" | bc)
      [ "$kb" -gt "$peak" ] && peak=$kb
    done
    best=$(echo "if ($total < $best) $total else $best" | bc)
  done
  printf '%8.3f s/MP  %7d KB\n' "$(echo "$best / $megapixels" | bc -l)" "$peak"
}

# The tools keep a source's profile with its pixels as they are (the phone
# photo is in Display P3); so does --keep-profile, where our default would
# convert the pixels to sRGB first.
ours() { "$cli" --jobs 1 --overwrite yes --keep-profile --format "$format" -o "$work/out" "$1"; }
heif_enc_avif() { heif-enc -A -q 60 -o "$2.avif" "$1"; }
heif_enc_heic() { heif-enc -q 60 -o "$2.heic" "$1"; }
cjxl_default() { cjxl -q 90 -e 7 "$1" "$2.jxl"; }
export -f ours heif_enc_avif heif_enc_heic cjxl_default
export cli work

row() {
  local label=$1
  shift
  printf '%-28s' "$label"
  measure bash -c '"$0" "$1" "$2"' "$@"
}

format=avif && export format && row "vantile-cli --format avif" ours
row "heif-enc -A -q 60" heif_enc_avif
format=heic && export format && row "vantile-cli --format heic" ours
row "heif-enc -q 60" heif_enc_heic
if command -v cjxl >/dev/null && [ "$("$cli" --help | grep -c jxl)" -gt 0 ]; then
  format=jxl && export format && row "vantile-cli --format jxl" ours
  row "cjxl -q 90 -e 7" cjxl_default
fi
