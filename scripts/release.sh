#!/usr/bin/env bash
# The release build of the Windows DLLs: size-optimised and stripped, with the
# version of CMakeLists.txt in the version resources, the manifest and the
# packages. Everything that ships lands in one folder:
#
#   OUT/x86/Ostrel.dll, OUT/x86/Ostrel.manifest, OUT/x86/OstrelHost.dll,
#   OUT/x86/ostrel-host.exe
#   OUT/x64/... the same for 64-bit Windows
#   OUT/Ostrel-<version>-x86.msi, OUT/OstrelHost-<version>-x86.msi, the same for x64
#   OUT/SHA256SUMS
#
#   scripts/release.sh [--out DIR] [--sign CERT KEY [PASSFILE]] [--timestamp URL]
#
# OUT defaults to build/release. Unsigned unless --sign gives a certificate
# and its key (PASSFILE: a file with the key's password); then the DLLs and
# ostrel-host.exe are signed before they are packaged, and the packages after.
# --timestamp: an RFC 3161 time stamping server for the signatures (with
# --sign). Run scripts/setup.sh first on a fresh machine. Fails when
# Ostrel.dll is larger than its size budget.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

usage() {
  echo "usage: release.sh [--out DIR] [--sign CERT KEY [PASSFILE]] [--timestamp URL]" >&2
  exit 2
}
out="$root/build/release"
cert="" key="" passfile="" timestamp=""
while (($#)); do
  case $1 in
    --out) (($# >= 2)) || usage; out=$2; shift 2 ;;
    --sign)
      (($# >= 3)) || usage
      cert=$(realpath "$2") key=$(realpath "$3")
      shift 3
      if (($#)) && [[ $1 != --* ]]; then passfile=$(realpath "$1"); shift; fi
      ;;
    --timestamp) (($# >= 2)) || usage; timestamp=$2; shift 2 ;;
    *) usage ;;
  esac
done
case $out in /*) ;; *) out="$root/$out" ;; esac
if [[ -n $timestamp && -z $cert ]]; then
  echo "release.sh: --timestamp needs --sign" >&2
  exit 2
fi
if [[ ! -f $root/.deps/sqlite/sqlite3.c ]]; then
  echo "release.sh: the SQLite amalgamation is missing: run scripts/setup.sh first" >&2
  exit 1
fi

size_limit=$((400 * 1024))  # bytes, Ostrel.dll

rm -rf "$out"
mkdir -p "$out"
status=0
for arch in x86 x64; do
  preset=windows-release
  [[ $arch == x64 ]] && preset=windows-x64-release
  build="$root/build/$preset"
  echo "=== release $arch: $preset"
  cmake --preset "$preset" -DOSTREL_SIGN_CERT="$cert" -DOSTREL_SIGN_KEY="$key" \
    -DOSTREL_SIGN_PASS_FILE="$passfile" -DOSTREL_SIGN_TIMESTAMP="$timestamp" >/dev/null
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  cmake --build --preset "$preset" -j "$(nproc)" --target ostrel_packages
  mkdir -p "$out/$arch"
  # The files as they ship (signed, when signing): those inside the packages.
  cp "$build/ship/Ostrel.dll" "$build/ship/Ostrel.manifest" "$build/ship/OstrelHost.dll" \
    "$build/ship/ostrel-host.exe" "$out/$arch/"
  cp "$build/packages/Ostrel-$version-$arch.msi" "$build/packages/OstrelHost-$version-$arch.msi" \
    "$out/"
  size=$(stat -c %s "$out/$arch/Ostrel.dll")
  echo "size: $arch/Ostrel.dll $size bytes ($((size / 1024)) KB, budget $((size_limit / 1024)) KB)"
  echo "size: $arch/OstrelHost.dll $(stat -c %s "$out/$arch/OstrelHost.dll") bytes"
  if ((size > size_limit)); then
    echo "release: $arch/Ostrel.dll is over its size budget" >&2
    status=1
  fi
done

(cd "$out" && find . -type f ! -name SHA256SUMS -printf '%P\n' | sort | xargs sha256sum >SHA256SUMS)
echo "release $version in $out:"
(cd "$out" && find . -type f -printf '  %P (%s bytes)\n' | sort)
exit $status
