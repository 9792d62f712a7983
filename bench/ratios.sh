#!/usr/bin/env bash
# Runs bench/ratios.py on the release build that `bash scripts/test.sh` made, with the Python
# that build was configured for; arguments go to ratios.py. Builds nothing; installs the
# Debian packages whose JSON files the JSON row parses when they are missing and this runs as
# root (otherwise that row is skipped with a note).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
if [ ! -d /usr/share/iso-codes/json ] || [ ! -d /usr/share/nodejs/@mdn/browser-compat-data/css ]; then
  if [ "$(id -u)" -eq 0 ]; then
    vantorel_install_packages iso-codes node-mdn-browser-compat-data || echo "note: the JSON data packages could not be installed" >&2
  else
    echo "note: iso-codes or node-mdn-browser-compat-data is missing and this is not root: the JSON row is skipped" >&2
  fi
fi
exec bash bench/run_on_build.sh build/release bench/ratios.py "$@"
