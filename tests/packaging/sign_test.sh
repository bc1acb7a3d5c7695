#!/usr/bin/env bash
# Signing: with a throwaway certificate made here (its key protected by a
# password in a file), packaging/sign.sh signs a copy of Ostrel.dll and of
# Ostrel's package; osslsigncode verifies both against that certificate,
# refuses the unsigned files and a signed DLL changed afterwards. Without the
# password, or with a time stamping server that does not answer, signing
# fails and leaves the file as it was.
#
# Usage: sign_test.sh <sign.sh> <Ostrel.dll> <Ostrel package>
set -uo pipefail
sign=$1 dll=$2 msi=$3
source "$(dirname "$0")/common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
verify() { osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >"$work/verify.log" 2>&1; }

make_certificate "$work" "Ostrel test signing"

cp "$dll" "$work/Ostrel.dll"
cp "$msi" "$work/Ostrel.msi"
for file in "$work/Ostrel.dll" "$work/Ostrel.msi"; do
  if verify "$file"; then fail "$(basename "$file") verifies before it is signed"; fi
done

"$sign" "$work/cert.pem" "$work/key.pem" "$work/pass" "$work/Ostrel.dll" "$work/Ostrel.msi" ||
  fail "sign.sh returned $?"
for file in "$work/Ostrel.dll" "$work/Ostrel.msi"; do
  if verify "$file"; then
    echo "ok: $(basename "$file") signed and verified"
  else
    cat "$work/verify.log"
    fail "$(basename "$file") does not verify after signing"
  fi
done
grep -q "Ostrel test signing" "$work/verify.log" || fail "the signer is not the test certificate"

# A signed file changed afterwards no longer verifies.
size=$(stat -c %s "$work/Ostrel.dll")
printf 'X' | dd of="$work/Ostrel.dll" bs=1 seek=$((size / 2)) conv=notrunc status=none
if verify "$work/Ostrel.dll"; then fail "a changed DLL still verifies"; else echo "ok: a changed DLL is refused"; fi

# Without the password the key cannot sign, and the file stays as it was.
cp "$msi" "$work/unsigned.msi"
if "$sign" "$work/cert.pem" "$work/key.pem" "" "$work/unsigned.msi" >/dev/null 2>&1 </dev/null; then
  fail "signing without the key's password succeeded"
fi
cmp -s "$msi" "$work/unsigned.msi" || fail "a failed signing changed the file"

# A time stamping server that does not answer (nothing listens on port 9 of
# this machine) fails the signing instead of leaving a signature without time.
if "$sign" --timestamp http://127.0.0.1:9/ "$work/cert.pem" "$work/key.pem" "$work/pass" \
  "$work/unsigned.msi" >/dev/null 2>&1; then
  fail "signing with a time stamping server that does not answer succeeded"
fi
cmp -s "$msi" "$work/unsigned.msi" || fail "a failed time stamp changed the file"
[[ ! -e $work/unsigned.msi.signing ]] || fail "a failed signing left its temporary file"

finish "signing as expected"
