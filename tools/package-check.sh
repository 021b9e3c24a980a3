#!/usr/bin/env bash
# Installs the Debian package on this machine, starts the player the way the
# desktop does (the Exec line of its entry) under a virtual display, checks
# that its window shows and that it stays up, then removes the package and
# checks that nothing of it is left. Needs root (apt-get).
set -euo pipefail
deb=$(realpath "$1")
name=$(dpkg-deb -f "$deb" Package)
echo "== contents"; dpkg-deb -c "$deb" | awk '{print $6}'
echo "== install"
apt-get install -y "$deb" >/dev/null
files=$(dpkg -L "$name")
desktop=/usr/share/applications/dirozuzu.desktop
test -f "$desktop"
test -f /usr/share/icons/hicolor/48x48/apps/dirozuzu.png
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
command -v "${exec_line%% *}" >/dev/null
home=$(mktemp -d)
echo "== start: $exec_line"
rc=0
HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache \
  LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1280x720x24" bash -c '
    '"$exec_line"' >"'"$home"'/out.txt" 2>&1 &
    pid=$!
    for i in $(seq 1 60); do
      if xdotool search --name "DI Rozuzu" >/dev/null 2>&1; then break; fi
      sleep 0.5
    done
    xdotool search --name "DI Rozuzu" >/dev/null || { echo "no window"; kill $pid; exit 1; }
    sleep 3
    kill -0 $pid || { echo "the player ended"; exit 1; }
    kill $pid; wait $pid || true' || rc=1
test -d "$home/config/dirozuzu" || { echo "no preferences folder under XDG_CONFIG_HOME"; rc=1; }
cat "$home/out.txt" | tail -5
echo "== remove"
apt-get remove -y "$name" >/dev/null
for f in $files; do
  if [ -f "$f" ] || [ -L "$f" ]; then echo "left after removal: $f"; rc=1; fi
done
test -d /usr/lib/dirozuzu && { echo "left after removal: /usr/lib/dirozuzu"; rc=1; }
rm -rf "$home"
[ $rc = 0 ] && echo "package check: installed, started from its desktop entry, removed cleanly"
exit $rc
