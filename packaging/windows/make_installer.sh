#!/usr/bin/env bash
# Builds the players' installer from a release folder: every file in the folder is installed.
#   make_installer.sh CONFIG.nsh RELEASE_FOLDER OUTPUT.exe [VERSION]
# CONFIG.nsh holds the constants (generated from the manifest); VERSION, for tests, replaces the
# manifest's. With a code-signing certificate (see sign.sh) the programs in the folder, the
# bootstrapper's signature checker, the uninstaller and the installer are signed.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
config="$1"
release="$2"
output="$3"
version="${4:-}"

if [ ! -f "$release/velkarithe.exe" ]; then
  echo "make_installer.sh: $release holds no velkarithe.exe" >&2
  exit 1
fi
# A copy, so that signing never changes the release folder.
payload="$output.payload"
rm -rf "$payload"
mkdir -p "$payload"
trap 'rm -rf "$payload" "$payload.signature_check.exe"' EXIT
cp -R "$release/." "$payload/"

defines=(-DVELK_CONFIG="$config" -DVELK_PAYLOAD="$payload" -DVELK_OUTFILE="$output")
if [ -n "$version" ]; then
  defines+=(-DVELK_VERSION="$version")
fi
if [ -n "${VELKARITHE_SIGN_CERT:-}" ]; then
  # makensis runs the signing steps from another folder.
  VELKARITHE_SIGN_CERT="$(realpath -- "$VELKARITHE_SIGN_CERT")"
  export VELKARITHE_SIGN_CERT
  find "$payload" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0 |
    xargs -0 -r "$here/sign.sh"
  defines+=(-DVELK_SIGN="$here/sign.sh")
fi
rm -f "$output"
makensis -V2 -WX "${defines[@]}" "$here/installer.nsi"
