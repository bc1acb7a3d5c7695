#!/usr/bin/env bash
# The signed release as a whole: with a throwaway code-signing certificate
# made here (its key protected by a password in a file), scripts/release.sh
# --sign builds both widths into a folder of its own. Every DLL, program and
# package in it verifies against that certificate, the files inside each
# package are the signed ones beside it (and verify too), and SHA256SUMS
# matches what is there.
#
# Usage: tests/packaging/release_test.sh   (from scripts/test.sh, after scripts/setup.sh)
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/tests/packaging/common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
verify() { osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >"$work/verify.log" 2>&1; }

make_certificate "$work" "Ostrel release test"

out="$work/release"
"$root/scripts/release.sh" --out "$out" --sign "$work/cert.pem" "$work/key.pem" "$work/pass" \
  >"$work/release.log" 2>&1 || { cat "$work/release.log"; fail "release.sh --sign returned $?"; }
grep '^size:' "$work/release.log"

version=$(sed -n 's/^project(Ostrel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
expected="SHA256SUMS"
for arch in x86 x64; do
  for file in Ostrel.dll Ostrel.manifest OstrelHost.dll ostrel-host.exe; do expected+=$'\n'"$arch/$file"; done
  expected+=$'\n'"Ostrel-$version-$arch.msi"$'\n'"OstrelHost-$version-$arch.msi"
done
check "what the release holds" "$(sort <<<"$expected")" "$(cd "$out" && find . -type f -printf '%P\n' | sort)"

signed=0
for file in "$out"/*/*.dll "$out"/*/*.exe "$out"/*.msi; do
  if verify "$file"; then
    signed=$((signed + 1))
  else
    cat "$work/verify.log"
    fail "${file#"$out"/} does not verify"
  fi
done
check "signed and verified" 10 "$signed"
grep -q "Ostrel release test" "$work/verify.log" || fail "the signer is not the test certificate"

# The files inside each package are the signed ones of its width.
for arch in x86 x64; do
  for row in "Ostrel Ostrel.dll" "OstrelHost OstrelHost.dll" "OstrelHost ostrel-host.exe"; do
    read -r package file <<<"$row"
    rm -rf "$work/extract"
    mkdir -p "$work/extract"
    (cd "$work/extract" && msiextract "$out/$package-$version-$arch.msi" >/dev/null) ||
      fail "msiextract $package-$version-$arch.msi failed"
    inside=$(find "$work/extract" -name "$file" | head -n 1)
    if [[ -z $inside ]]; then
      fail "$package-$version-$arch.msi holds no $file"
    elif cmp -s "$inside" "$out/$arch/$file" && verify "$inside"; then
      echo "ok: $arch $file in $package's package is the signed one"
    else
      fail "$arch $file in $package's package is not the signed $arch/$file"
    fi
  done
done

(cd "$out" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the release"

finish "signed release as expected"
