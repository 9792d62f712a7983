#!/usr/bin/env bash
# Runs bench/ratios.py on the release build that `bash scripts/test.sh` made, with the Python
# that build was configured for. Builds and installs nothing; arguments go to ratios.py.
exec bash "$(dirname "$0")/run_on_build.sh" build/release bench/ratios.py "$@"
