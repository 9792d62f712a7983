#!/usr/bin/env bash
# Runs bench/threads.py on the free-threaded build that `bash scripts/test.sh` made in build/ft,
# with the interpreter that build was configured for. Builds and installs nothing; arguments
# go to threads.py.
exec bash "$(dirname "$0")/run_on_build.sh" build/ft bench/threads.py "$@"
