#!/usr/bin/env bash
# Starts the demo provider and the player on a separate demo profile; the
# user's own profiles are never touched.
#   demo-run.sh BUILD [big|radio] [player arguments…]
# "big" signs in as big/big, the account with 200 000 channels; "radio" as
# radio/radio, a provider whose live list holds only radio stations.
set -euo pipefail
BUILD=$1; shift || true
ACCOUNT=demo
if [ "${1:-}" = big ] || [ "${1:-}" = radio ]; then
  ACCOUNT=$1
  shift
fi
DEMO_HOME=${QZ_DEMO_HOME:-$BUILD/demo-home}
mkdir -p "$DEMO_HOME/config" "$DEMO_HOME/data"
export QZ_CONFIG_DIR=$DEMO_HOME/config QZ_DATA_DIR=$DEMO_HOME/data QZ_CACHE_DIR=$DEMO_HOME/cache
export QZ_MEDIA_DIR=${QZ_MEDIA_DIR:-$BUILD/demo-media}

PANEL_OUT=$(mktemp)
PANEL=
trap '[ -n "$PANEL" ] && kill $PANEL 2>/dev/null; rm -f "$PANEL_OUT"' EXIT
# A fixed port keeps the demo profile the same from run to run; any free port
# when it is taken.
BASE=
for port in "${QZ_DEMO_PORT:-8787}" 0; do
  : >"$PANEL_OUT"
  "$BUILD/bin/qz-demo-panel" --port "$port" --media "$QZ_MEDIA_DIR" >"$PANEL_OUT" &
  PANEL=$!
  for _ in $(seq 1 600); do
    BASE=$(head -n1 "$PANEL_OUT" 2>/dev/null || true)
    [ -n "$BASE" ] && break
    kill -0 $PANEL 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$BASE" ] && break
  PANEL=
done
[ -n "$BASE" ] || { echo "qz demo: the demo provider did not start"; exit 1; }
echo "qz demo: demo provider at $BASE"
export QZ_DIRECTORY_URL=$BASE QZ_LOG_URL=$BASE QZ_UPDATE_URL=$BASE
# The demo update host speaks plain HTTP on loopback; only hosts named here may.
export QZ_UPDATE_HTTP_HOSTS=127.0.0.1
# The demo serves its radio covers itself, over plain HTTP.
export QZ_COVER_HTTP_HOSTS=127.0.0.1
# The digest of the demo logo service's placeholder picture.
QZ_LOGO_MD5=$(python3 -c 'import json, sys, urllib.request
print(json.load(urllib.request.urlopen(sys.argv[1] + "/_demo/info"))["logo_placeholder_md5"])' "$BASE" 2>/dev/null || true)
export QZ_LOGO_MD5
"$BUILD/bin/qz-demo-seed" "$QZ_CONFIG_DIR" "$BASE" "$ACCOUNT" "$ACCOUNT"
"$BUILD/qzplayer" "$@"
