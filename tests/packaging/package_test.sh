#!/usr/bin/env bash
# Builds the Debian packages from the built tree and checks them: lintian (where installed)
# without errors, the metainfo, the manuals and the systemd units; then installs them into a
# throwaway root (an overlay over / in a private mount namespace, changes kept in a tmpfs),
# scans a demo drive with the installed veskarscan, updates from a demo update server with the
# installed veskarupdate, scans again, purges both packages and checks that nothing of ours is
# left in the root.
# Usage: package_test.sh SOURCE_DIR BUILD_DIR   (as root; exit 77 = skipped)
set -euo pipefail
source_dir="$(realpath "$1")"
build="$(realpath "$2")"
if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2> /dev/null; then
  echo "SKIP: needs root and mount namespaces"
  exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

bash "$source_dir/scripts/package.sh" "$build" > /dev/null
debs=("$build"/packages/veskar_*.deb "$build"/packages/veskar-tools_*.deb)
for deb in "${debs[@]}"; do [ -f "$deb" ] || { echo "missing package $deb"; exit 1; }; done

echo "== declared dependencies"
depends="$(dpkg-deb -f "${debs[0]}" Depends)"
echo "$depends"
for needed in p7zip-full libqt6widgets6 libc6; do
  grep -q "$needed" <<< "$depends" || { echo "veskar does not depend on $needed"; exit 1; }
done

if command -v lintian > /dev/null; then
  echo "== lintian"
  lintian --fail-on error --suppress-tags-from-file /dev/null "${debs[@]}"
else
  echo "== lintian not installed: not run"
fi

echo "== metainfo, manuals, units"
dpkg-deb -x "${debs[0]}" "$work/veskar"
dpkg-deb -x "${debs[1]}" "$work/tools"
appstreamcli validate --no-net "$work"/veskar/usr/share/metainfo/*.metainfo.xml
for page in "$work"/veskar/usr/share/man/man1/*.1.gz "$work"/veskar/usr/share/man/zh_CN/man1/*.1.gz \
  "$work"/tools/usr/share/man/man1/*.1.gz "$work"/tools/usr/share/man/zh_CN/man1/*.1.gz; do
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null)"
  [ -z "$warnings" ] || { echo "$page: $warnings"; exit 1; }
done
for png in 16 22 24 32 48 64 128 256; do
  icon="$work/veskar/usr/share/icons/hicolor/${png}x${png}/apps/org.veskar.Veskar.png"
  if command -v rsvg-convert > /dev/null && [ ! -f "$icon" ]; then echo "no $icon"; exit 1; fi
done

echo "== the user's program folder made by veskar"
system="$work/system"
mkdir -p "$system/data"
printf '#!/bin/sh\necho "console of $(dirname "$0") $*"\n' > "$system/Veskar ZazeDaduroz"
printf '#!/bin/sh\necho scanner one\n' > "$system/VeskarScanner"
chmod 755 "$system/Veskar ZazeDaduroz" "$system/VeskarScanner"
printf 'system data\n' > "$system/data/lib71.dat"
printf '[drives]\n' > "$system/product.ini"
mkdir "$system/.veskar-stage-data"
user="$work/home/.local/share/veskar"
out="$(VESKAR_SYSTEM_FOLDER="$system" XDG_DATA_HOME="$work/home/.local/share" \
  "$work/veskar/usr/bin/veskar" /EN)"
[ "$out" = "console of $user /EN" ] || { echo "$out"; exit 1; }
cmp "$system/data/lib71.dat" "$user/data/lib71.dat"
[ -x "$user/VeskarScanner" ] && [ ! -e "$user/.veskar-stage-data" ]
# A later start keeps the user's data and takes the installed programs.
printf 'user data\n' > "$user/data/lib71.dat"
printf '#!/bin/sh\necho scanner two\n' > "$system/VeskarScanner"
VESKAR_SYSTEM_FOLDER="$system" XDG_DATA_HOME="$work/home/.local/share" \
  "$work/veskar/usr/bin/veskar" > /dev/null
[ "$(cat "$user/data/lib71.dat")" = "user data" ] && [ "$("$user/VeskarScanner")" = "scanner two" ]

# The throwaway root: / seen through an overlay whose changes go to a tmpfs of this namespace.
cat > "$work/inside.sh" << 'INSIDE'
set -euo pipefail
work="$1"
shift
mount -t tmpfs tmpfs "$work/changes"
mkdir "$work/changes/upper" "$work/changes/work" "$work/root"
mount -t overlay overlay -o "lowerdir=/,upperdir=$work/changes/upper,workdir=$work/changes/work" \
  "$work/root"
mount -t proc proc "$work/root/proc"
mount --rbind /dev "$work/root/dev"
mkdir -p "$work/root/var/tmp/veskar-test"
cp "$@" "$work/root/var/tmp/veskar-test/"
cp "$work/in-root.sh" "$work/root/var/tmp/veskar-test/"
chroot "$work/root" bash /var/tmp/veskar-test/in-root.sh
umount -l "$work/root/dev" "$work/root/proc"
# What the packages left: every file the root gained or lost (a lost one is a whiteout) but the
# package database, logs and caches, /run (systemd-analyze's, and a tmpfs on a real system),
# and every folder named after us. A system cache that dpkg's triggers rewrote (the icon
# cache) may stay as long as it no longer names us.
echo "== left in the root after the purge"
(cd "$work/changes/upper" && { find . ! -type d; find . -type d -iname '*veskar*'; } |
  grep -v -E '^\./(var/lib/dpkg|var/log|var/cache|var/tmp|run)/|^\./etc/ld\.so\.cache$' |
  while read -r path; do
    if [[ $path == */icon-theme.cache ]] && ! grep -q -a veskar "$path"; then continue; fi
    echo "$path"
  done || true) > "$work/left.txt"
cat "$work/left.txt"
[ ! -s "$work/left.txt" ]
INSIDE

cat > "$work/in-root.sh" << 'INROOT'
set -euo pipefail
cd /var/tmp/veskar-test
export HOME=/var/tmp/veskar-test/home
mkdir -p "$HOME"
dpkg -i veskar_*.deb veskar-tools_*.deb > dpkg.log 2>&1 || { cat dpkg.log; exit 1; }
[ -x /opt/veskar/VeskarScanner ] && [ -x "/opt/veskar/Veskar ZazeDaduroz" ]
[ -f /opt/veskar/product.ini ] && [ -f /opt/veskar/up.ini ] && [ -f /opt/veskar/VeskarScan.sys ]
[ "$(readlink /usr/bin/veskarscan)" = /opt/veskar/veskarscan ]
systemd-analyze verify /lib/systemd/system/veskar-update.service /lib/systemd/system/veskar-update.timer
[ "$(systemctl is-enabled veskar-update.timer 2>&1 || true)" = disabled ]

echo "== veskarscan --help"
veskarscan --help > help.txt
grep -q -- --program-folder help.txt

# A demo drive C: with a trojan signed now, and one the update will sign.
drive=/var/tmp/veskar-test/drive_c
mkdir -p "$drive/windows/system32"
printf 'MZ demo trojan one\n' > "$drive/windows/system32/first.exe"
printf 'MZ demo trojan two\n' > "$drive/windows/system32/late.exe"
veskar-data add-signatures /opt/veskar --name Trojan.Demo.First "$drive/windows/system32/first.exe" > /dev/null

# The demo update server: the installed data plus the late trojan's signature, signed with a key
# made now.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p server/ver server/data
public_key=$(veskar-data keygen signing.pem)
cp -r /opt/veskar staging
veskar-data add-signatures staging --name Trojan.Demo.Late "$drive/windows/system32/late.exe" > /dev/null
(cd staging/data && 7z a -bd -bso0 ../../server/data/data.7z ./*)
printf '9.0001\r\n0.0\r\n4.3\r\n0.0\r\n0.0\r\nissued=%s\r\n' "$(date +%F)" > server/ver/up.txt
veskar-data sign-release signing.pem server > /dev/null
python3 point-update.py /opt/veskar/product.ini "$port" "$public_key"
printf '[drives]\r\nC=%s\r\nC.type=fixed\r\n' "$drive" >> /opt/veskar/product.ini
python3 -m http.server "$port" --bind 127.0.0.1 --directory server > /dev/null 2>&1 &
server=$!
trap 'kill $server 2> /dev/null || true' EXIT
for _ in $(seq 100); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2> /dev/null && break
  sleep 0.1
done

# Scans the demo drive into $1: it must find the first trojan (exit status 1).
scan_drive() {
  local status=0
  veskarscan 'C:\windows' > "$1" || status=$?
  cat "$1"
  [ "$status" -eq 1 ]
  grep -q 'first.exe: Trojan.Demo.First FOUND' "$1"
}

echo "== veskarscan before the update"
scan_drive before.txt
if grep -q 'late.exe' before.txt; then exit 1; fi

echo "== veskarupdate"
veskarupdate
echo "== veskarscan after the update"
scan_drive after.txt
grep -q 'late.exe: Trojan.Demo.Late FOUND' after.txt
kill $server
wait $server 2> /dev/null || true
trap - EXIT

dpkg --purge veskar veskar-tools > dpkg.log 2>&1 || { cat dpkg.log; exit 1; }
[ ! -e /opt/veskar ]
cd /
rm -rf /var/tmp/veskar-test
INROOT

mkdir "$work/changes"
unshare -m --propagation private bash "$work/inside.sh" "$work" "${debs[@]}" \
  "$source_dir/scripts/point-update.py"
echo "== packages installed, used and purged without a trace"
