#!/usr/bin/env bash
# Signs DLLs and MSI packages in place (Authenticode, SHA-256, osslsigncode).
#
#   packaging/sign.sh CERT KEY PASSFILE FILE...
#
# CERT: the certificate (chain) in PEM or DER; KEY: its private key; PASSFILE:
# a file whose first line is the key's password, or "" for a key without one
# (the password never goes on a command line). Each file is signed into a
# temporary copy first, so a failure leaves it as it was.
set -euo pipefail
if (($# < 4)); then
  echo "usage: sign.sh CERT KEY PASSFILE FILE..." >&2
  exit 2
fi
cert=$1 key=$2 passfile=$3
shift 3
pass=()
[[ -n $passfile ]] && pass=(-readpass "$passfile")
for file in "$@"; do
  osslsigncode sign -certs "$cert" -key "$key" "${pass[@]}" -h sha256 -n Ostrel \
    -in "$file" -out "$file.signing" >/dev/null
  mv -f "$file.signing" "$file"
  echo "signed $file"
done
