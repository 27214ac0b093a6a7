#!/usr/bin/env bash
# Signs Windows programs in place with osslsigncode, when a code-signing certificate is given:
#   VELKARITHE_SIGN_CERT       a PKCS#12 file (.pfx/.p12) holding the certificate and its key
#   VELKARITHE_SIGN_PASSWORD   its password (passed to osslsigncode on standard input, never as an
#                              argument)
#   VELKARITHE_SIGN_TIMESTAMP  optional: an RFC 3161 time-stamping server, so that the signature
#                              outlives the certificate
# Without VELKARITHE_SIGN_CERT it does nothing. Usage: sign.sh FILE...
set -euo pipefail
if [ -z "${VELKARITHE_SIGN_CERT:-}" ]; then
  exit 0
fi
if [ ! -r "$VELKARITHE_SIGN_CERT" ]; then
  echo "sign.sh: cannot read the certificate named by VELKARITHE_SIGN_CERT" >&2
  exit 1
fi
timestamp=()
if [ -n "${VELKARITHE_SIGN_TIMESTAMP:-}" ]; then
  timestamp=(-ts "$VELKARITHE_SIGN_TIMESTAMP")
fi
for file in "$@"; do
  signed="$file.signed"
  rm -f "$signed"
  printf '%s' "${VELKARITHE_SIGN_PASSWORD:-}" |
    osslsigncode sign -pkcs12 "$VELKARITHE_SIGN_CERT" -readpass - -h sha256 \
      -n "Velkarithe" -i "https://velkarithe.com" "${timestamp[@]}" \
      -in "$file" -out "$signed" >/dev/null
  mv -f "$signed" "$file"
done
