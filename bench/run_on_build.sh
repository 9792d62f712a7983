#!/usr/bin/env bash
# Runs a benchmark script on a build that `bash scripts/test.sh` made, with the Python that
# build was configured for: bench/run_on_build.sh BUILD_DIR SCRIPT [ARGUMENTS...], from any
# folder. Builds and installs nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$1
SCRIPT=$2
shift 2
PY=$(sed -n 's/^Python_EXECUTABLE:[A-Z]*=//p' "$BUILD/CMakeCache.txt" 2>/dev/null || true)
if [ -z "$PY" ] || ! compgen -G "$BUILD/python/vantorel*.so" >/dev/null; then
  echo "error: no build in $BUILD; run 'bash scripts/test.sh' first" >&2
  exit 1
fi
PYTHONPATH=$BUILD/python exec "$PY" "$SCRIPT" "$@"
