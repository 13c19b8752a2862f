#!/usr/bin/env bash
# Fetches Debian's source package of Dear ImGui into a per-user cache without
# touching the machine's apt configuration, and prints the path of the unpacked
# tree. The Debian version is pinned in scripts/imgui-version, the one the code is
# tested with, so that two builds weeks apart compile the same library. A second
# call finds the cached tree and needs no network.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
pinned="$(tr -d '[:space:]' <"$here/imgui-version")"
upstream="${pinned%%+*}"

cache_root="${QUILVANE_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quilvane}"
dest="$cache_root/imgui"
tree_version() { sed -n 's/^#define IMGUI_VERSION  *"\(.*\)"$/\1/p' "$1/imgui.h" 2>/dev/null; }
if [ -f "$dest/backends/imgui_impl_glfw.cpp" ] && [ "$(tree_version "$dest")" = "$upstream" ]; then
  echo "$dest"
  exit 0
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/archives/partial" "$work/download"
# The newer suites that may carry the pinned version.
for suite in sid forky; do
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $suite main"
done >"$work/sources.list"
apt_opts=(-o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=/nonexistent"
          -o "Dir::State::Lists=$work/lists" -o "Dir::Cache::Archives=$work/archives"
          -o "APT::Sandbox::User=root" -qq)
apt-get "${apt_opts[@]}" update >&2
if ! (cd "$work/download" && apt-get "${apt_opts[@]}" source -d "imgui=$pinned" >&2); then
  offered="$(apt-cache "${apt_opts[@]}" showsrc imgui 2>/dev/null | sed -n 's/^Version: //p' | sort -u | paste -sd " " -)"
  echo "fetch-imgui: Debian no longer offers imgui $pinned (the version this code is tested with;" \
    "offered now: ${offered:-none}). Test with a newer one and update scripts/imgui-version." >&2
  exit 1
fi

orig="$(ls "$work"/download/imgui_"$upstream"*.orig.tar.* 2>/dev/null | head -n 1 || true)"
if [ -z "$orig" ]; then
  echo "fetch-imgui: the source package imgui $pinned holds no original tarball" >&2
  exit 1
fi

mkdir -p "$work/unpacked"
tar -xf "$orig" -C "$work/unpacked"
top="$(find "$work/unpacked" -maxdepth 2 -name imgui.h -printf '%h\n' | head -n 1)"
if [ -z "$top" ] || [ ! -f "$top/backends/imgui_impl_glfw.cpp" ]; then
  echo "fetch-imgui: the downloaded tree lacks imgui.h or its backends" >&2
  exit 1
fi
if [ "$(tree_version "$top")" != "$upstream" ]; then
  echo "fetch-imgui: imgui $pinned unpacked as Dear ImGui $(tree_version "$top"), not $upstream" >&2
  exit 1
fi
mkdir -p "$cache_root"
rm -rf "$dest.tmp"
cp -a "$top" "$dest.tmp"
echo "$pinned" >"$dest.tmp/QUILVANE_IMGUI_VERSION"
rm -rf "$dest"
mv "$dest.tmp" "$dest"
echo "$dest"
