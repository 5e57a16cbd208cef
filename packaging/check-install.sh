#!/usr/bin/env bash
# Installs the program as a package would and checks what lands on disk: the
# installed vantile-cli runs, the desktop entry and the AppStream metainfo
# validate, the icon and the man page are there.
# Usage: check-install.sh BUILD_DIR        (cmake --install into a temporary DESTDIR)
#        check-install.sh --deb FILE.deb   (the package's own files)
set -euo pipefail

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
if [ "$1" = "--deb" ]; then
  dpkg-deb -x "$2" "$root"
  dpkg-deb -f "$2" Depends | grep -q 'fonts-liberation2' || { echo "Depends lacks fonts-liberation2"; exit 1; }
  dpkg-deb -f "$2" Depends | grep -q 'libc6' || { echo "Depends lacks the shared libraries"; exit 1; }
  # PNG, WebP, HEIF and JPEG XL go through these libraries (libheif brings its decoders).
  for lib in libspng0 libwebp7 libwebpdemux2 libheif1 libjxl0.7; do
    dpkg-deb -f "$2" Depends | grep -q "$lib" || { echo "Depends lacks $lib"; exit 1; }
  done
else
  DESTDIR="$root" cmake --install "$1" --prefix /usr >/dev/null
fi
usr="$root/usr"

version=$("$usr/bin/vantile-cli" --version)
case "$version" in
  "vantile-cli "[0-9]*) ;;
  *) echo "unexpected version line: $version"; exit 1 ;;
esac
test -s "$usr/share/man/man1/vantile-cli.1"
if command -v man >/dev/null; then
  man --warnings -l "$usr/share/man/man1/vantile-cli.1" 2>&1 >/dev/null | { ! grep .; }
fi

# The desktop files come with the window.
if [ -x "$usr/bin/vantile" ]; then
  desktop-file-validate "$usr/share/applications/org.vantile.Vantile.desktop"
  appstreamcli validate --no-net --explain "$usr/share/metainfo/org.vantile.Vantile.metainfo.xml" >/dev/null
  test -s "$usr/share/icons/hicolor/scalable/apps/vantile.svg"
  for size in 16 24 32 48 64 128 256; do
    test -s "$usr/share/icons/hicolor/${size}x${size}/apps/vantile.png"
  done
fi
echo "installed files check out ($version)"
