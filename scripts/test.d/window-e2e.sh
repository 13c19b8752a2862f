#!/usr/bin/env bash
# The window program end to end under Xvfb (a finished run recorded and
# submitted, a cancelled run, closing during a run), on the Release build that
# scripts/test.sh made in build/. Screenshots are kept in build/window-e2e/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
exec bash "$root/tests/app/window_e2e.sh" "$root/build"
