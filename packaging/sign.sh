#!/usr/bin/env bash
# Signs DLLs, programs and MSI packages in place (Authenticode, SHA-256,
# osslsigncode).
#
#   packaging/sign.sh [--timestamp URL] CERT KEY PASSFILE FILE...
#
# CERT: the certificate (chain) in PEM or DER; KEY: its private key; PASSFILE:
# a file whose first line is the key's password, or "" for a key without one
# (the password never goes on a command line). --timestamp: an RFC 3161 time
# stamping server, whose countersignature keeps the signature valid after the
# certificate expires; without it the signature carries no time. Each file is
# signed into a temporary copy first, so a failure (a wrong password, a time
# stamping server that does not answer) leaves it as it was.
set -euo pipefail
timestamp=()
if [[ ${1:-} == --timestamp ]]; then
  timestamp=(-ts "$2")
  shift 2
fi
if (($# < 4)); then
  echo "usage: sign.sh [--timestamp URL] CERT KEY PASSFILE FILE..." >&2
  exit 2
fi
cert=$1 key=$2 passfile=$3
shift 3
pass=()
[[ -n $passfile ]] && pass=(-readpass "$passfile")
for file in "$@"; do
  rm -f "$file.signing"
  if ! osslsigncode sign -certs "$cert" -key "$key" "${pass[@]}" "${timestamp[@]}" -h sha256 \
    -n Ostrel -in "$file" -out "$file.signing" >/dev/null; then
    rm -f "$file.signing"
    echo "sign.sh: could not sign $file" >&2
    exit 1
  fi
  mv -f "$file.signing" "$file"
  echo "signed $file"
done
