#!/usr/bin/env bash
# Sets up the machine, builds the Release configuration and runs the benchmark.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "${QUILVANE_JOBS:-$(nproc)}"
exec build/quilvane-cli "$@"
