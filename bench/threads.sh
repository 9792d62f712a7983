#!/usr/bin/env bash
# Runs bench/threads.py on the free-threaded build that `bash scripts/test.sh` made in build/ft,
# with the interpreter that build was configured for. Builds and installs nothing; arguments
# go to threads.py.
set -euo pipefail
cd "$(dirname "$0")/.."
PY=$(sed -n 's/^Python_EXECUTABLE:[A-Z]*=//p' build/ft/CMakeCache.txt 2>/dev/null || true)
if [ -z "$PY" ] || ! compgen -G 'build/ft/python/vantorel*.so' >/dev/null; then
  echo "error: no free-threaded build in build/ft; run 'bash scripts/test.sh' first" >&2
  exit 1
fi
PYTHONPATH=build/ft/python exec "$PY" bench/threads.py "$@"
