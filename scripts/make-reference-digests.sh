#!/usr/bin/env bash
# Regenerates engine/bench/reference_tile_digests.inc, the tile digests every standard run
# is checked against, from a full render of the benchmark image (about a minute on
# two cores), then rebuilds nothing: build again to compile the new table in.
#   scripts/make-reference-digests.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target quilvane-cli
tmp="$(mktemp)"
trap 'rm -f "$tmp"' EXIT
"$build/quilvane-cli" digests >"$tmp"
lines=$(grep -c '^0x' "$tmp")
[ "$lines" -eq 2040 ] || { echo "make-reference-digests: expected 2040 lines of digests, got $lines" >&2; exit 1; }
mv "$tmp" "$root/engine/bench/reference_tile_digests.inc"
trap - EXIT
echo "make-reference-digests: wrote engine/bench/reference_tile_digests.inc"
