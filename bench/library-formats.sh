#!/usr/bin/env bash
# PNG and WebP speed of our reader and writer beside the libraries' own tools
# and Pillow, on the same files: photos from ../shared/photos turned into PNG
# and WebP. Everything runs pinned to one core; run it on a quiet machine.
#   bench/library-formats.sh [build folder]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shared=${VANTILE_SHARED_DIR:-$root/../shared}
work=/tmp/vantile-formats-bench
rm -rf "$work" && mkdir -p "$work/out"
pin="taskset -c 0"

# The workload: the phone photo (2566 x 3313) and two landscape photos.
heif-convert -q 100 "$shared/photos/heic/IMG_5195.HEIC" "$work/phone.png" >/dev/null
for n in 1 2; do
  /usr/bin/python3 -c "from PIL import Image; Image.open('$shared/photos/orientation/landscape_$n.jpg').save('$work/landscape_$n.png')"
done
for f in "$work"/*.png; do cwebp -quiet -q 90 "$f" -o "${f%.png}.webp"; done
ls -l "$work"/*.png "$work"/*.webp | awk '{print $5, $9}'

# Seconds for one pass over every file, best of five.
best() {
  local best=999999 t
  for _ in 1 2 3 4 5; do
    local start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t=$(echo "$(date +%s.%N) - $start" | bc)
    best=$(echo "if ($t < $best) $t else $best" | bc)
  done
  printf '%.1f ms\n' "$(echo "$best * 1000" | bc)"
}
each() { local tool=$1; shift; for f in "$@"; do $tool "$f"; done; }
dwebp_one() { dwebp -quiet "$1" -ppm -o /dev/null; }
cwebp_one() { cwebp -quiet -q 90 "$1" -o /dev/null; }
cwebp_ll() { cwebp -quiet -lossless "$1" -o /dev/null; }
pngcrush_one() { pngcrush -q -m 1 -l 6 "$1" "$work/out/crushed.png"; }
export -f dwebp_one cwebp_one cwebp_ll pngcrush_one each
export work

pngs=("$work"/*.png)
webps=("$work"/*.webp)
ppms=()
for f in "${pngs[@]}"; do /usr/bin/python3 -c "from PIL import Image; Image.open('$f').convert('RGB').save('${f%.png}.ppm')"; ppms+=("${f%.png}.ppm"); done

echo "== ours (Google Benchmark, one core)"
VANTILE_FORMATS_BENCH_DIR=$work $pin "$build/bench/vantile_bench" \
  --benchmark_filter='BM_(Png|Webp)' --benchmark_min_time=1 2>/dev/null | grep -E "^BM_"

pil() {
  $pin /usr/bin/python3 - "$@" <<'PY'
import sys, time, io
from PIL import Image
mode, files = sys.argv[1], sys.argv[2:]
images = [Image.open(f).convert('RGB') for f in files] if mode.startswith('enc') else None
best = 1e9
for _ in range(5):
    t = time.perf_counter()
    for i, f in enumerate(files):
        if mode == 'dec':
            Image.open(f).load()
        elif mode == 'enc-png':
            images[i].save(io.BytesIO(), 'PNG', compress_level=6)
        elif mode == 'enc-webp':
            images[i].save(io.BytesIO(), 'WEBP', quality=90)
    best = min(best, time.perf_counter() - t)
print('%.1f ms' % (best * 1000))
PY
}
echo "== Pillow"
echo "png decode:  $(pil dec "${pngs[@]}")"
echo "png encode (level 6):  $(pil enc-png "${pngs[@]}")"
echo "webp decode: $(pil dec "${webps[@]}")"
echo "webp encode (q90): $(pil enc-webp "${pngs[@]}")"
echo "== the libraries' tools (process start included)"
echo "pngcrush -m 1 -l 6 (decode + encode): $(best $pin bash -c 'for f in "$@"; do pngcrush_one "$f"; done' _ "${pngs[@]}")"
echo "dwebp (decode): $(best $pin bash -c 'for f in "$@"; do dwebp_one "$f"; done' _ "${webps[@]}")"
echo "cwebp -q 90 (encode from PPM): $(best $pin bash -c 'for f in "$@"; do cwebp_one "$f"; done' _ "${ppms[@]}")"
echo "cwebp -lossless (encode from PPM): $(best $pin bash -c 'for f in "$@"; do cwebp_ll "$f"; done' _ "${ppms[@]}")"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
