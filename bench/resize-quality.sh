#!/usr/bin/env bash
# resize-quality.sh - how good a reduction is, for our command line and for the
# programs users would pick instead; prints a Markdown table, one line per tool.
#
# Usage:
#   bench/resize-quality.sh [--cli PATH] [--cli-args "OPTIONS"]... [--no-peers]
#                           [--photos DIR] [--work DIR] [--zone-scale K]
#
# --cli-args may be given several times: one line of the table for each set of
# options given to our command line ("" for its defaults, the only line when
# none is given). The peers are vipsthumbnail and ImageMagick's convert -resize,
# told to use its Lanczos filter: the one it picks for photos, where it would
# pick Mitchell for the grey test pictures.
#
# Three measures, each on a reduction to 800 pixels wide:
#  - photos: the first three JPEGs of DIR in name order (default: the large set
#    of /tmp/vantile-bench, made by ../shared/bench/make-workload.sh
#    --debian-only), each made 800 pixels wide at its own proportions (upright,
#    as every tool turns it). PSNR in dB over all R, G and B samples against
#    convert -depth 16 -filter Lanczos -distort Resize, both read as 8 bits.
#  - zone plate: 128 + 100 cos(pi r^2 / K) over 4000 x 3000 grey (K = 4000
#    unless --zone-scale says otherwise; 5000 puts the input's Nyquist limit at
#    the corners), reduced to 800 x 600. Beyond 120 output pixels from the
#    centre its rings are finer than the output can show (from 0.75 cycle per
#    output pixel with K = 4000, 0.6 with 5000) and should become flat grey:
#    the standard deviation found there is aliasing (lower is better).
#  - edge: a black box over [1000, 3000) x [1000, 2000) on 4000 x 3000 white,
#    reduced to 800 x 600, where it belongs at L 200, R 600, T 200, B 400. Each
#    side is the middle of the output minus (or plus) the darkness summed from
#    there along the centre row or column: a shifted box shows here.
#
# The test pictures and the references are kept in the work folder (default
# /tmp/vantile-quality) and made again only when missing or older than their
# source; each tool's outputs are left under WORK/out for a look.
# Needs ImageMagick (convert, identify), libvips-tools (vipsthumbnail) and
# python3 (bench/resize-quality.py, standard library only).
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/.." && pwd)
HELPER="$HERE/resize-quality.py"
CLI="$ROOT/build/src/cli/vantile-cli"
PHOTOS=/tmp/vantile-bench/large
WORK=/tmp/vantile-quality
PEERS=1
ZONE_SCALE=4000
VARIANTS=()
while [ $# -gt 0 ]; do
    case "$1" in
        --cli) CLI=$2; shift 2 ;;
        --cli-args) VARIANTS+=("$2"); shift 2 ;;
        --photos) PHOTOS=$2; shift 2 ;;
        --work) WORK=$2; shift 2 ;;
        --no-peers) PEERS=0; shift ;;
        --zone-scale) ZONE_SCALE=$2; shift 2 ;;
        -h|--help) sed -n '2,/^[^#]/{/^#/p}' "$0"; exit 0 ;;
        *) echo "resize-quality.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
done
[ ${#VARIANTS[@]} -gt 0 ] || VARIANTS=("")
[ -x "$CLI" ] || { echo "no command line at $CLI: build it first" >&2; exit 1; }
for tool in convert identify python3; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
if [ "$PEERS" = 1 ] && ! command -v vipsthumbnail >/dev/null; then
    echo "vipsthumbnail is missing (apt-get install libvips-tools), or pass --no-peers" >&2
    exit 1
fi
mapfile -t SOURCES < <(find -L "$PHOTOS" -maxdepth 1 -type f \( -iname '*.jpg' -o -iname '*.jpeg' \) \
                           2>/dev/null | LC_ALL=C sort | head -n 3)
if [ ${#SOURCES[@]} -eq 0 ]; then
    echo "no JPEG in $PHOTOS: run ../shared/bench/make-workload.sh --debian-only or pass --photos" >&2
    exit 1
fi
[ ${#SOURCES[@]} -eq 3 ] || echo "only ${#SOURCES[@]} photo(s) in $PHOTOS" >&2
[[ "$ZONE_SCALE" =~ ^[1-9][0-9]*$ ]] || { echo "--zone-scale takes a whole number" >&2; exit 2; }
mkdir -p "$WORK/inputs/zone-$ZONE_SCALE" "$WORK/out"
WORK=$(cd "$WORK" && pwd)

# made FILE SOURCE...: FILE exists and is newer than every SOURCE.
made() {
    local file=$1 source
    [ -s "$file" ] || return 1
    for source in "${@:2}"; do [ "$file" -nt "$source" ] || return 1; done
}

# The synthetic pictures, grey PNG, made again when the helper changes. Our
# command line names its output after the source: each zone plate is
# zoneplate.png in a folder of its own.
ZONE="$WORK/inputs/zone-$ZONE_SCALE/zoneplate.png"
EDGE="$WORK/inputs/edge.png"
for png in "$ZONE" "$EDGE"; do
    if ! made "$png" "$HELPER"; then
        echo "making $png" >&2
        if [ "$png" = "$ZONE" ]; then
            python3 "$HELPER" zoneplate "$ZONE_SCALE"
        else
            python3 "$HELPER" edge
        fi | convert pgm:- "$png.tmp.png"
        mv "$png.tmp.png" "$png"
    fi
done

# Each photo's output size: 800 wide, height from the upright proportions
# (orientations 5 to 8 swap the stored width and height).
NAMES=() HEIGHTS=() REFS=()
refdir="$WORK/ref/$(cd "$PHOTOS" && pwd | cksum | cut -d' ' -f1)"
mkdir -p "$refdir"
for src in "${SOURCES[@]}"; do
    read -r w h orientation < <(identify -format '%w %h %[orientation]\n' "${src}[0]" | head -n 1)
    case "$orientation" in LeftTop|RightTop|RightBottom|LeftBottom) read -r w h <<< "$h $w" ;; esac
    height=$(( (1600 * h + w) / (2 * w) ))   # round(800 h / w)
    name=$(basename "${src%.*}")
    ref="$refdir/$name-800x$height.png"
    if ! made "$ref" "$src"; then
        echo "making the reference $ref" >&2
        convert "$src" -auto-orient +repage -depth 16 -filter Lanczos -distort Resize "800x$height!" "$ref.tmp.png"
        mv "$ref.tmp.png" "$ref"
    fi
    NAMES+=("$name") HEIGHTS+=("$height") REFS+=("$ref")
done

# run TOOL DIR: every reduction by TOOL into DIR as NAME.png, zoneplate.png and
# edge.png, from a clean folder so that a failure leaves no old file behind.
# Our command line takes the options of CLI_ARGS.
status=0
run() {
    local tool=$1 dir=$2 i src size out
    rm -rf "$dir" && mkdir -p "$dir"
    for i in "${!SOURCES[@]}" zone edge; do
        case "$i" in
            zone) src=$ZONE size=800x600 out=$dir/zoneplate.png ;;
            edge) src=$EDGE size=800x600 out=$dir/edge.png ;;
            *) src=${SOURCES[$i]} size=800x${HEIGHTS[$i]} out=$dir/${NAMES[$i]}.png ;;
        esac
        case "$tool" in
            ours) "$CLI" --custom "$size" --no-keep-proportions --format png --overwrite yes \
                      --name '{name}' "${CLI_ARGS[@]}" -o "$dir" "$src" 2>"$dir/log" ;;
            vipsthumbnail) vipsthumbnail "$src" -s "$size!" -o "$out" 2>"$dir/log" ;;
            convert) convert "$src" -auto-orient +repage -filter Lanczos -resize "$size!" "$out" 2>"$dir/log" ;;
        esac || { echo "$tool failed on $src:" >&2; sed 's/^/  /' "$dir/log" >&2; status=1; }
    done
}

TOOLS=()
n=0
for variant in "${VARIANTS[@]}"; do
    n=$((n + 1))
    read -r -a CLI_ARGS <<< "$variant"
    run ours "$WORK/out/ours-$n"
    TOOLS+=(--tool "vantile-cli ${variant:-(default)}" "$WORK/out/ours-$n")
done
if [ "$PEERS" = 1 ]; then
    run vipsthumbnail "$WORK/out/vipsthumbnail"
    run convert "$WORK/out/convert-resize"
    TOOLS+=(--tool vipsthumbnail "$WORK/out/vipsthumbnail" --tool "convert -resize" "$WORK/out/convert-resize")
fi

echo
for i in "${!SOURCES[@]}"; do echo "photo ${NAMES[$i]}: 800x${HEIGHTS[$i]} from $(dirname "${SOURCES[$i]}")"; done
echo "zone plate: 128 + 100 cos(pi r^2 / $ZONE_SCALE), aliasing beyond 120 output pixels"
echo
python3 "$HELPER" table --photos "${NAMES[@]}" --refs "${REFS[@]}" "${TOOLS[@]}"
exit "$status"
