#!/usr/bin/env bash
# Lays out the demo's update server in demo-update/server: a manifest offering newer signature
# data, and "data.7z" holding the demo's signature lists with one more signature (for
# windows/system32/lateagent.exe). The release is signed as the maker signs one, with
# `veskar-data sign-release` and a key made now (demo-update/signing.pem, never committed):
# a statement for data.7z naming its file, version and SHA-256, and the manifest's signature.
# Points the demo program folder's [update] base and public_key at it.
# Usage: bash scripts/demo-update.sh PORT   (after veskar-data demo demo)
set -euo pipefail
cd "$(dirname "$0")/.."
port="$1"
tool=./build/src/tools/veskar-data
rm -rf demo-update
mkdir -p demo-update/server/ver demo-update/server/data
public_key=$("$tool" keygen demo-update/signing.pem)
# The newer data: the demo's lists, plus the late agent's signature.
cp -r demo demo-update/staging
"$tool" add-signatures demo-update/staging --name Trojan.Win32.DemoLate \
  demo-update/staging/drive_c/windows/system32/lateagent.exe
(cd demo-update/staging/data && 7z a -bd -bso0 ../../server/data/data.7z ./*)
printf '2.0920\r\n1.2\r\n4.3\r\n1.0\r\n1.0\r\nissued=%s\r\n' "$(date +%F)" \
  > demo-update/server/ver/up.txt
"$tool" sign-release demo-update/signing.pem demo-update/server > /dev/null
rm -rf demo-update/staging
python3 scripts/point-update.py demo/product.ini "$port" "$public_key"
