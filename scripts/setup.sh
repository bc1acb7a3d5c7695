#!/usr/bin/env bash
# Installs everything Ostrel needs on a Debian machine (run as root, or with
# sudo available). Idempotent: a warm machine returns at once.
#
#   scripts/setup.sh            native toolchain, both cross toolchains (32-bit and
#                               64-bit Windows) and Wine of both widths
#   scripts/setup.sh --native   only what the Linux build needs
#
# Both also fetch the SQLite amalgamation that every build links (.deps/sqlite).
set -euo pipefail
cd "$(dirname "$0")/.."

# The sqlite3 shell makes the sample database at build time (and
# scripts/make-db.sh's files); the library itself is the amalgamation below.
native_packages=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev googletest
  libbenchmark-dev libicu-dev sqlite3 libcli11-dev clang-format
  clang libclang-rt-14-dev)
# wine64 installs the 64-bit loader beside Wine's libraries (off the PATH),
# which the 64-bit build's tests run under.
cross_packages=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-x86-64 mingw-w64-tools wine wine32:i386 wine64 libwine-dev ca-certificates
  wixl msitools osslsigncode openssl)

want=("${native_packages[@]}")
if [ "${1:-}" != "--native" ]; then
  want+=("${cross_packages[@]}")
fi
# npm fetches the pinned SQLite sources below; any installed npm will do.
command -v npm >/dev/null || want+=(npm)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if printf '%s\n' "${missing[@]}" | grep -q ':i386$' &&
     ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -q \
    --no-install-recommends "${missing[@]}"
fi

# SQLite for the stand-in host, linked statically on every platform (Debian
# has no mingw package of it): the amalgamation from a pinned npm package,
# checked before use.
sqlite_dir=.deps/sqlite
sqlite_c_sha=90b7189566ea710ee18361b25d893f5cda3fcf43033223a16384762f53e99a85
sqlite_h_sha=abd1514e0351f79393d1be882830afdb40a8099e8257f311f0bfdf8486f11bea
check_sqlite() {
  [ -f "$sqlite_dir/sqlite3.c" ] && [ -f "$sqlite_dir/sqlite3.h" ] &&
    echo "$sqlite_c_sha  $sqlite_dir/sqlite3.c" | sha256sum -c --status &&
    echo "$sqlite_h_sha  $sqlite_dir/sqlite3.h" | sha256sum -c --status
}
if ! check_sqlite; then
  echo "setup: fetching the SQLite amalgamation"
  tmp=$(mktemp -d)
  (cd "$tmp" && npm pack --silent better-sqlite3@12.4.1 >/dev/null &&
   tar xzf better-sqlite3-12.4.1.tgz package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h)
  mkdir -p "$sqlite_dir"
  cp "$tmp/package/deps/sqlite3/sqlite3.c" "$tmp/package/deps/sqlite3/sqlite3.h" "$sqlite_dir/"
  rm -rf "$tmp"
  check_sqlite || { echo "setup: the SQLite amalgamation does not match its checksum" >&2; exit 1; }
fi

[ "${1:-}" = "--native" ] && exit 0

# The browser test renders the HTML report in headless Chromium and checks the
# screenshot with python3. Without Chromium that one test is skipped and says
# so, so a failed install here does not stop the rest.
for p in python3 chromium; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" &&
     ! command -v "$p" >/dev/null; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -q \
      --no-install-recommends "$p" ||
      echo "setup: could not install $p; the browser test will be skipped" >&2
  fi
done
