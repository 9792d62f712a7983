#!/usr/bin/env bash
# A private apt client for Debian's archive: its own source list, index folder and caches in a
# work folder, so that the machine's apt sources and state stay untouched, and checks of every
# fetched file along the archive's chain of trust (the signed InRelease, the hash it gives of
# an index, the hash that index gives of the file). Sourced, not run; the caller defines
# die MESSAGE, which must not return.

# The machine's own Debian archive: prints its URI and keyring, from the first entry for the
# main archive (not the security one) in the deb822 sources or, failing that, sources.list.
vantorel_apt_read_debian_source() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '
      function flush() { if (uri != "" && suites !~ /security/ && uri ~ /debian/ && !found) {
                           print uri, key; found = 1 }
                         uri = ""; key = ""; suites = "" }
      /^[ \t]*$/ { flush(); next }
      /^URIs:/ { uri = $2 }
      /^Suites:/ { suites = $0 }
      /^Signed-By:/ { key = $2 }
      END { flush() }' "$f"
  done
  if [ -f /etc/apt/sources.list ]; then
    awk '$1 == "deb" && $0 !~ /security/ {
           key = ""; uri = ""
           for (i = 2; i <= NF; i++) {
             if ($i ~ /^\[?signed-by=/) { key = $i; sub(/^\[?signed-by=/, "", key); sub(/\]$/, "", key) }
             else if ($i ~ /^[a-z]+:\/\//) { uri = $i; break }
           }
           if (uri ~ /debian/) { print uri, key; exit }
         }' /etc/apt/sources.list
  fi
}

# vantorel_apt_setup WORK SUITE TYPE...: a private apt in WORK/apt for the suite SUITE of the
# machine's Debian archive, with one source line per TYPE (deb, deb-src), its indexes fetched
# and the suite's InRelease verified with the archive keyring. Sets APT_OPTS (the options that
# make apt-get use the private configuration), APT_URI and APT_KEYRING, and leaves the
# verified content of the InRelease in WORK/Release.
vantorel_apt_setup() {
  local work=$1 suite=$2 type
  shift 2
  read -r APT_URI APT_KEYRING < <(vantorel_apt_read_debian_source | head -n 1) || true
  [ -n "${APT_URI:-}" ] ||
    die "no Debian archive found in /etc/apt/sources.list.d/*.sources or /etc/apt/sources.list"
  if [ -z "${APT_KEYRING:-}" ]; then
    APT_KEYRING=/usr/share/keyrings/debian-archive-keyring.gpg  # what apt trusts for Debian by default
  fi
  [ -f "$APT_KEYRING" ] || die "the archive keyring $APT_KEYRING does not exist"
  command -v gpgv >/dev/null || die "gpgv is needed to verify the archive's signature"

  local apt_dir=$work/apt
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  : >"$apt_dir/sources.list"
  for type in "$@"; do
    echo "$type [signed-by=$APT_KEYRING] $APT_URI $suite main" >>"$apt_dir/sources.list"
  done
  APT_OPTS=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
            -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
            -o "Dir::Cache::archives=$apt_dir/cache/archives" -o "APT::Sandbox::User=$(id -un)"
            -o "Acquire::Languages=none" -o "APT::Architectures=$(dpkg --print-architecture)")

  apt-get "${APT_OPTS[@]}" -q --error-on=any update >&2 ||
    die "apt-get update of the private $suite source list failed"
  local inrelease
  inrelease=$(ls "$apt_dir"/lists/*_dists_"$suite"_InRelease 2>/dev/null | head -n 1)
  [ -n "$inrelease" ] || die "apt left no InRelease file for $suite"
  gpgv --keyring "$APT_KEYRING" --output "$work/Release" "$inrelease" 2>"$work/gpgv.log" ||
    { cat "$work/gpgv.log" >&2; die "the $suite InRelease file does not verify against $APT_KEYRING"; }
}

# vantorel_apt_verified_index WORK SUITE INDEX OUT: writes to OUT the index INDEX of the suite
# (main/source/Sources, main/binary-amd64/Packages, ...) that the private apt fetched,
# decompressed, after checking it against the hash that the verified Release gives.
vantorel_apt_verified_index() {
  local work=$1 suite=$2 index=$3 out=$4 want file
  want=$(awk -v name="$index" '/^SHA256:/ { in_sha = 1; next } /^[^ ]/ { in_sha = 0 }
                               in_sha && $3 == name { print $1 }' "$work/Release")
  [ -n "$want" ] || die "the signed Release of $suite names no $index"
  file=$(ls "$work"/apt/lists/*_dists_"$suite"_"${index//\//_}"* 2>/dev/null | head -n 1)
  [ -n "$file" ] || die "apt left no $index index for $suite"
  /usr/lib/apt/apt-helper cat-file "$file" >"$out"
  [ "$(sha256sum <"$out" | cut -d' ' -f1)" = "$want" ] ||
    die "the $index index of $suite does not match the signed Release"
}

# vantorel_apt_check_file FILE "SHA256 SIZE" WHAT: dies unless FILE has that hash and size.
vantorel_apt_check_file() {
  [ "$(sha256sum <"$1" | cut -d' ' -f1) $(stat -c %s "$1")" = "$2" ] ||
    die "$(basename "$1") does not match $3"
}
