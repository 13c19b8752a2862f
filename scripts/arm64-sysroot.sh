#!/usr/bin/env bash
# Unpacks the arm64 development files that cannot be installed beside the host's into a
# folder of the build tree, for the ARM64 cross-build (cmake/toolchain-aarch64-linux-gnu.cmake,
# -DQUILVANE_CROSS_SYSROOT=FOLDER):
#
#   arm64-sysroot.sh FOLDER
#
# Debian's libpq-dev is not Multi-Arch: same, so installing its arm64 build removes the
# host's. Its .deb is downloaded (apt-get download: no root, nothing installed) at the
# version of the installed libpq5:arm64, which the programs link against at run time, and
# unpacked with dpkg-deb. Its pkg-config file is pointed at the folder and its libpq.so
# at the installed library. Safe to run again: an unpacked folder of that version is kept.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: arm64-sysroot.sh FOLDER" >&2; exit 2; }
mkdir -p "$1"
folder="$(cd "$1" && pwd)"
multiarch=aarch64-linux-gnu
runtime_library="/usr/lib/$multiarch/libpq.so.5"

version="$(dpkg-query -W -f='${Version}' libpq5:arm64 2>/dev/null)" ||
  { echo "arm64-sysroot: libpq5:arm64 is not installed (scripts/setup.sh --tests)" >&2; exit 1; }
[ -e "$runtime_library" ] || { echo "arm64-sysroot: no $runtime_library" >&2; exit 1; }
stamp="$folder/.libpq-dev_$version"
if [ -f "$stamp" ]; then
  echo "$folder"
  exit 0
fi

[ "$folder" != / ] || { echo "arm64-sysroot: not into /" >&2; exit 1; }
rm -rf "${folder:?}/usr" "$folder"/.libpq-dev_* "$folder/debs"
mkdir -p "$folder/debs"
# apt warns that its download sandbox user cannot write here and downloads as the caller.
if ! (cd "$folder/debs" && apt-get -qq download "libpq-dev:arm64=$version" 2>"$folder/debs/apt.log"); then
  cat "$folder/debs/apt.log" >&2
  echo "arm64-sysroot: apt-get download libpq-dev:arm64=$version failed" >&2
  exit 1
fi
deb="$(find "$folder/debs" -name "libpq-dev_*_arm64.deb" | head -1)"
[ -n "$deb" ] || { echo "arm64-sysroot: apt-get download gave no libpq-dev .deb" >&2; exit 1; }
dpkg-deb -x "$deb" "$folder"

pc="$folder/usr/lib/$multiarch/pkgconfig/libpq.pc"
grep -qx 'prefix=/usr' "$pc" || { echo "arm64-sysroot: unexpected $pc" >&2; exit 1; }
sed -i "s#^prefix=/usr\$#prefix=$folder/usr#" "$pc"
ln -sfn "$runtime_library" "$folder/usr/lib/$multiarch/libpq.so"
touch "$stamp"
echo "$folder"
