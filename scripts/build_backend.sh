#!/usr/bin/env bash
# Prints the folder to put on PYTHONPATH so that a Python >= 3.13 can build the package without
# the package index: scikit-build-core, the build backend of pyproject.toml, and the
# pure-Python packages it needs (packaging, pathspec, pyproject-metadata).
#
# They are the architecture-independent packages of Debian's trixie suite, fetched once with
# apt's own client under a private configuration (the machine's apt state stays untouched),
# checked against the archive's signature and unpacked with dpkg-deb into
# ${XDG_CACHE_HOME:-~/.cache}/vantorel/build-backend; nothing is installed into the system.
# Usage: build_backend.sh PYTHON (the interpreter that must import them). Progress goes to
# stderr; any failure ends the script with a message and a non-zero exit.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
source scripts/private_apt.sh

die() {
  echo "error: package build backend: $*" >&2
  exit 1
}

[ $# -eq 1 ] || die "usage: $0 PYTHON"
PY=$1
PACKAGES=(python3-scikit-build-core python3-packaging python3-pathspec python3-pyproject-metadata)

CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/vantorel
PREFIX=$CACHE/build-backend
SITE=$PREFIX/usr/lib/python3/dist-packages
# The unpacked tree is assembled in a staging folder and renamed into place, with this marker
# (the package versions) written last, so a fetch that stopped half-way is never used.
MARKER=$PREFIX/.vantorel-complete

# True when the interpreter imports the backend from the unpacked tree.
imports_backend() {
  PYTHONPATH=$1 "$PY" -c 'import scikit_build_core.build, pathspec, packaging, pyproject_metadata' 2>/dev/null
}
unpacked() { [ -f "$MARKER" ] && imports_backend "$SITE"; }
vantorel_cached_or_lock "$CACHE/build-backend.lock" "$SITE" unpacked

echo "== fetching the package build backend (${PACKAGES[*]}) from Debian's trixie suite (once per machine)" >&2
missing=()
command -v gpgv >/dev/null || missing+=(gpgv)
vantorel_install_packages "${missing[@]}" >&2

WORK=$CACHE/build-backend.work
rm -rf "$WORK" "$PREFIX"
mkdir -p "$WORK/download" "$WORK/stage"
vantorel_apt_setup "$WORK" trixie deb
(cd "$WORK/download" && apt-get "${APT_OPTS[@]}" -q download "${PACKAGES[@]}" >&2) ||
  die "apt-get download ${PACKAGES[*]} failed"

# Each .deb checked against the hash and size that the verified Packages index gives for it.
ARCH=$(dpkg --print-architecture)
echo "-- verifying the packages against the archive signature ($APT_KEYRING)" >&2
vantorel_apt_verified_index "$WORK" trixie "main/binary-$ARCH/Packages" "$WORK/Packages"
versions=()
for package in "${PACKAGES[@]}"; do
  deb=$(ls "$WORK"/download/"${package}"_*_all.deb 2>/dev/null | head -n 1)
  [ -n "$deb" ] || die "apt downloaded no architecture-independent .deb for $package"
  read -r want_hash want_size < <(awk -v RS= -v name="$(basename "$deb")" '
      { hash = ""; size = ""; file = "" }
      match($0, /(^|\n)SHA256: [^\n]*/) { hash = substr($0, RSTART, RLENGTH); sub(/.*SHA256: /, "", hash) }
      match($0, /(^|\n)Size: [^\n]*/) { size = substr($0, RSTART, RLENGTH); sub(/.*Size: /, "", size) }
      match($0, /(^|\n)Filename: [^\n]*/) { file = substr($0, RSTART, RLENGTH); sub(/.*\//, "", file) }
      file == name { print hash, size; exit }' "$WORK/Packages") ||
    die "the signed Packages index does not list $(basename "$deb")"
  vantorel_apt_check_file "$deb" "$want_hash $want_size" "the signed Packages index"
  dpkg-deb -x "$deb" "$WORK/stage"
  versions+=("$(basename "$deb" .deb)")
done
echo "-- verified ${versions[*]}" >&2

imports_backend "$WORK/stage/usr/lib/python3/dist-packages" ||
  die "$PY cannot import scikit-build-core from the unpacked packages (a dependency missing?)"
printf '%s\n' "${versions[@]}" >"$WORK/stage/.vantorel-complete"
mv "$WORK/stage" "$PREFIX"
rm -rf "$WORK"
echo "-- build backend ready: $SITE" >&2
echo "$SITE"
