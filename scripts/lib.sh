# Shared by the scripts: installs the Debian packages that are missing and
# builds one configuration. Quiet when nothing is missing.

VANTILE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Everything a fresh Debian machine needs to build, test, fuzz and look at the program.
VANTILE_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libjpeg62-turbo-dev
  libexif-dev # the EXIF block of photos: orientation
  liblcms2-dev   # colour profiles: photos converted to sRGB, CMYK JPEGs, CIELab
  liblcms2-utils # jpgicc, the independent conversion the colour tests compare with
  libinih-dev    # presets and the window's last state, kept as INI files
  libspng-dev libwebp-dev libheif-dev libjxl-dev # PNG, WebP, HEIF, AVIF and JPEG XL in and out
  webp libheif-examples libavif-bin libjxl-tools pngcrush # the libraries' own tools: fixtures, checks, benchmarks
  clang-14 libclang-rt-14-dev
  python3-pil imagemagick xvfb x11-apps
  libmagickcore-6.q16-6-extra # ImageMagick's WMF reader: the metafile comparison test
  fonts-liberation2           # the faces metafile text is drawn with
  desktop-file-utils appstream dpkg-dev # checking the installed files and the .deb
)

vantile_missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || echo "$p"
  done
}

vantile_ensure_packages() {
  local missing
  missing=$(vantile_missing_packages "${@:-${VANTILE_PACKAGES[@]}}")
  [ -z "$missing" ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installation des paquets manquants : $(echo $missing)" >&2
  $sudo apt-get update -qq >/dev/null
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null
}

# vantile_build DIR [TARGET... --] [cmake options...]: configures the folder
# (again, from a clean cache, whenever its options change), then builds the
# targets (all when none is given) with Ninja. Warnings are errors here.
vantile_build() {
  local dir=$1
  shift
  local targets=()
  if [[ " $* " == *" -- "* ]]; then
    while [ "$1" != "--" ]; do
      targets+=("$1")
      shift
    done
    shift
  fi
  local options=(-DVANTILE_WERROR=ON "$@")
  if command -v ccache >/dev/null; then
    options+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  local stamp="$dir/vantile-options.txt"
  if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$stamp" 2>/dev/null)" != "${options[*]}" ]; then
    rm -f "$dir/CMakeCache.txt"
    cmake -S "$VANTILE_ROOT" -B "$dir" -G Ninja "${options[@]}" >/dev/null
    printf '%s' "${options[*]}" >"$stamp"
  fi
  ninja -C "$dir" --quiet "${targets[@]}" 2>/dev/null || ninja -C "$dir" "${targets[@]}"
}
