#!/usr/bin/env bash
# run-batch.sh - whole-batch timings of our command line against the programs
# users would pick instead, through the shared peers script
# (../shared/bench/run-peers.sh, or $VANTILE_PEERS), over the workload
# make-workload.sh builds (/tmp/vantile-bench by default).
#
# Usage:
#   bench/run-batch.sh [--cli PATH] [--peers PATH] [--modes 1t,mt]
#                      [--pipelines P1,P3,P4,P6] [--no-fast] [run-peers options...]
#
# One run of the peers script times P1, P3, P4 and P6 with our command line
# (pinned to the first core in the single-thread mode, its default threading
# otherwise); a second, shorter one times P1 again with --fast beside the peers
# that matter for it (vipsthumbnail, which shrinks while decoding, Pillow, and
# the decode floors). Every ratio comes from the run that timed both sides.
# Prints both tables, then our rows alone: median seconds, ratio to the
# fastest peer and to the floor of the same pipeline and mode.
#
# Needs what run-peers.sh needs: hyperfine and the peers
# (apt-get install hyperfine imagemagick graphicsmagick libvips-tools
#  libjpeg-turbo-progs python3-pil).
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/.." && pwd)
CLI="$ROOT/build/src/cli/vantile-cli"
PEERS=${VANTILE_PEERS:-$ROOT/../shared/bench/run-peers.sh}
MODES=1t,mt
PIPELINES=P1,P3,P4,P6
FAST=1
EXTRA=()
while [ $# -gt 0 ]; do
    case "$1" in
        --cli) CLI=$2; shift 2 ;;
        --peers) PEERS=$2; shift 2 ;;
        --modes) MODES=$2; shift 2 ;;
        --pipelines) PIPELINES=$2; shift 2 ;;
        --no-fast) FAST=0; shift ;;
        -h|--help) sed -n '2,21p' "$0"; exit 0 ;;
        *) EXTRA+=("$1"); shift ;;
    esac
done
[ -x "$CLI" ] || { echo "no command line at $CLI: build it first" >&2; exit 1; }
[ -f "$PEERS" ] || { echo "no peers script at $PEERS (set VANTILE_PEERS)" >&2; exit 1; }
CLI=$(cd "$(dirname "$CLI")" && pwd)/$(basename "$CLI")

STAMP=$(date +%Y%m%d-%H%M%S)
RESULTS=${TMPDIR:-/tmp}/vantile-batch-$STAMP
# Run once per mode, so that only the single-thread run pins us to one core.
# Sizes fit into the box; JPEG at quality 90; PCX keeps 24 bits unless asked
# for 256 colours (GIF always has them).
ours() { # MODE [EXTRA OPTIONS] -> our template
    local pin=""
    [ "$1" = 1t ] && pin="taskset -c 0 "
    echo "${pin}$CLI --overwrite yes -o {out} --format {format} --size {size} --fit ${*:2} {in...}"
}

runs=()
for mode in ${MODES//,/ }; do
    dir="$RESULTS/all-$mode"
    bash "$PEERS" --modes "$mode" --pipelines "$PIPELINES" --results "$dir" \
        --ours "$(ours "$mode")" --ours-P1 "$(ours "$mode" --quality 90)" \
        --ours-P6 "$(ours "$mode" --reduce256)" "${EXTRA[@]}"
    runs+=("$dir:")
    if [ "$FAST" = 1 ] && [[ ",$PIPELINES," == *",P1,"* ]]; then
        dir="$RESULTS/fast-$mode"
        bash "$PEERS" --modes "$mode" --pipelines P1 --results "$dir" \
            --tools vips-thumb,pillow,floor-decode,floor-dct \
            --ours "$(ours "$mode" --quality 90 --fast)" "${EXTRA[@]}"
        runs+=("$dir: --fast")
    fi
done

echo
echo "## Our rows (ratios within the run that timed them)"
echo
echo "| pipeline | mode | ours | median s | x fastest peer | x floor |"
echo "|---|---|---|---|---|---|"
for run in "${runs[@]}"; do
    dir=${run%%:*} label=${run#*:}
    awk -F'\t' -v label="ours$label" 'NR > 1 && $3 == "ours" {
        printf "| %s | %s | %s | %s | %s | %s |\n", $2, $1, label, $5, $7, $8 }' \
        "$dir/results.tsv"
done
echo
echo "results under $RESULTS"
