#!/usr/bin/env bash
# Builds everything and runs every test: engine and module tests under ASan and UBSan,
# then again in the release build, then the module tests on a free-threaded CPython, then
# the module tests and the package's own tests on the module installed from a wheel.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
vantorel_need_packages
PY=$(vantorel_find_python)
# First, so that a missing free-threaded interpreter or package build backend stops the run
# before the long builds.
FT_PY=$(bash scripts/ft_python.sh)
BUILD_BACKEND=$(bash scripts/build_backend.sh "$PY")
WERROR=OFF
[ "${CI:-}" = "true" ] && WERROR=ON
JOBS=$(nproc)

echo "== sanitizer build (engine and module tests under ASan and UBSan), Python: $PY"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOREL_SANITIZE=ON \
  -DVANTOREL_BUILD_MODULE=ON -DPython_EXECUTABLE="$PY" -DVANTOREL_WERROR=$WERROR >/dev/null
cmake --build build/asan -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$JOBS"

echo "== release build (engine and module tests), Python: $PY"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPython_EXECUTABLE="$PY" \
  -DVANTOREL_WERROR=$WERROR >/dev/null
cmake --build build/release -j "$JOBS"
ctest --test-dir build/release --output-on-failure -j "$JOBS"

echo "== free-threaded build (module tests), Python: $FT_PY"
# A folder configured for another interpreter would keep that one's headers: start afresh.
grep -qs "^Python_EXECUTABLE:[A-Z]*=$FT_PY\$" build/ft/CMakeCache.txt || rm -rf build/ft
cmake -S . -B build/ft -G Ninja -DCMAKE_BUILD_TYPE=Release -DPython_EXECUTABLE="$FT_PY" \
  -DVANTOREL_WERROR=$WERROR >/dev/null
cmake --build build/ft -j "$JOBS" --target vantorel
ctest --test-dir build/ft --output-on-failure -R '^module_tests$'

echo "== package (a wheel built from the sdist, installed into a fresh virtual environment), Python: $PY"
# pip as the user runs it, but with nothing fetched: the build backend comes from
# BUILD_BACKEND, the machine's pip configuration (files and PIP_ variables) is left out, and
# pip keeps no wheel cache that a later run could mistake for this build.
"$PY" -m pip --version >/dev/null 2>&1 || { echo "error: the package stage needs pip in $PY" >&2; exit 1; }
PACKAGE=build/package
rm -rf "$PACKAGE"
mkdir -p "$PACKAGE/dist"
for variable in $(compgen -e); do
  case $variable in PIP_*) unset "$variable" ;; esac
done
export PIP_CONFIG_FILE=/dev/null PIP_NO_CACHE_DIR=1 PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1
PYTHONPATH=$BUILD_BACKEND "$PY" -c 'import sys, scikit_build_core.build as backend; backend.build_sdist(sys.argv[1])' \
  "$PACKAGE/dist" >/dev/null
SDIST=$(ls "$PACKAGE"/dist/vantorel-*.tar.gz)
PYTHONPATH=$BUILD_BACKEND CMAKE_BUILD_PARALLEL_LEVEL=$JOBS \
  "$PY" -m pip wheel --no-build-isolation --no-deps -w "$PACKAGE/dist" \
  -C cmake.define.VANTOREL_WERROR=$WERROR "$SDIST"
"$PY" -m venv --without-pip "$PACKAGE/venv"
"$PY" -m pip --python "$PACKAGE/venv/bin/python" install --no-deps "$PACKAGE"/dist/vantorel-*.whl
# CTest runs the module tests and the package's own tests with the environment's interpreter,
# from a folder outside the source tree and with nothing on PYTHONPATH: they import the
# installed module.
cmake -S tests/package -B "$PACKAGE/tests" -DVENV_PYTHON="$PWD/$PACKAGE/venv/bin/python" >/dev/null
ctest --test-dir "$PACKAGE/tests" --output-on-failure -j 2
