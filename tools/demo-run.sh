#!/usr/bin/env bash
# Starts the demo provider and the player on a separate demo profile; the
# user's own profiles are never touched.
set -euo pipefail
BUILD=$1; shift || true
DEMO_HOME=${QZ_DEMO_HOME:-$BUILD/demo-home}
mkdir -p "$DEMO_HOME/config" "$DEMO_HOME/data"
export QZ_CONFIG_DIR=$DEMO_HOME/config QZ_DATA_DIR=$DEMO_HOME/data
export QZ_MEDIA_DIR=${QZ_MEDIA_DIR:-$BUILD/demo-media}

PANEL_OUT=$(mktemp)
"$BUILD/bin/qz-demo-panel" --media "$QZ_MEDIA_DIR" >"$PANEL_OUT" &
PANEL=$!
trap 'kill $PANEL 2>/dev/null || true; rm -f "$PANEL_OUT"' EXIT
for _ in $(seq 1 600); do
  BASE=$(head -n1 "$PANEL_OUT" 2>/dev/null || true)
  [ -n "$BASE" ] && break
  kill -0 $PANEL 2>/dev/null || { echo "qz demo: the demo provider did not start"; exit 1; }
  sleep 0.1
done
echo "qz demo: demo provider at $BASE"
export QZ_DIRECTORY_URL=$BASE QZ_LOG_URL=$BASE QZ_UPDATE_URL=$BASE
"$BUILD/bin/qz-demo-seed" "$QZ_CONFIG_DIR" "$BASE" demo demo
"$BUILD/qzplayer" "$@"
