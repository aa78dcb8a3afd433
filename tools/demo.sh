#!/usr/bin/env bash
# make demo: prints the bundled test chart on a few set-ups into out/demo.
set -euo pipefail
build=${1:-build/release}
if [ -x "$build/cli/tarvisk" ]; then
  exec "$build/cli/tarvisk" demo --force --out out/demo
fi
echo "the tarvisk program is not built yet" >&2
exit 1
