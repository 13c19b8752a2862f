#!/usr/bin/env bash
# Fetches Debian's source package of Dear ImGui (1.92.x, from sid) into a per-user
# cache without touching the machine's apt configuration, and prints the path of
# the unpacked tree. A second call finds the cached tree and needs no network.
set -euo pipefail

cache_root="${QUILVANE_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quilvane}"
dest="$cache_root/imgui"
if [ -f "$dest/imgui.h" ] && [ -f "$dest/backends/imgui_impl_glfw.cpp" ]; then
  echo "$dest"
  exit 0
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/archives/partial" "$work/download"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian sid main" \
  > "$work/sources.list"
apt_opts=(-o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=/nonexistent"
          -o "Dir::State::Lists=$work/lists" -o "Dir::Cache::Archives=$work/archives"
          -o "APT::Sandbox::User=root" -qq)
apt-get "${apt_opts[@]}" update >&2
(cd "$work/download" && apt-get "${apt_opts[@]}" source -d imgui >&2)

orig="$(ls "$work"/download/imgui_*.orig.tar.* 2>/dev/null | head -n 1 || true)"
if [ -z "$orig" ]; then
  echo "fetch-imgui: Debian's imgui source package could not be downloaded" >&2
  exit 1
fi
version="$(basename "$orig" | sed -E 's/^imgui_([^+~-]+).*/\1/')"
case "$version" in
  1.92.*) ;;
  *) echo "fetch-imgui: expected Dear ImGui 1.92.x, Debian offers $version" >&2; exit 1 ;;
esac

mkdir -p "$work/unpacked"
tar -xf "$orig" -C "$work/unpacked"
top="$(find "$work/unpacked" -maxdepth 2 -name imgui.h -printf '%h\n' | head -n 1)"
if [ -z "$top" ] || [ ! -f "$top/backends/imgui_impl_glfw.cpp" ]; then
  echo "fetch-imgui: the downloaded tree lacks imgui.h or its backends" >&2
  exit 1
fi
mkdir -p "$cache_root"
rm -rf "$dest.tmp"
cp -a "$top" "$dest.tmp"
echo "$version" > "$dest.tmp/QUILVANE_IMGUI_VERSION"
rm -rf "$dest"
mv "$dest.tmp" "$dest"
echo "$dest"
