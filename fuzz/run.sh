#!/usr/bin/env bash
# Builds the parser fuzzers with clang and runs each for a while:
#   fuzz/run.sh BUILD_DIR [seconds per fuzzer, default 60]
# Corpora grow in BUILD_DIR/fuzzers/corpus/<name> (seeded with the captured panel
# answers); a crash leaves its input in BUILD_DIR/fuzzers/crashes and fails.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(mkdir -p "${1:?usage: fuzz/run.sh BUILD_DIR [seconds]}" && cd "$1" && pwd)
SECONDS_EACH=${2:-60}
OUT="$BUILD/fuzzers"

if [ ! -f "$OUT/build.ninja" ]; then
  cmake -S "$ROOT/fuzz/harness" -B "$OUT" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$OUT" -j "${QZ_JOBS:-4}" >/dev/null

FIX="$ROOT/tests/fixtures/xtream-real"
mkdir -p "$OUT/crashes"
rc=0
for name in signin lists series_info guide directory guide_text pairing playlist_link mask prefs; do
  corpus="$OUT/corpus/$name"
  mkdir -p "$corpus"
  case $name in
    signin) cp -n "$FIX"/login--*.json "$FIX"/unknown_action--*.json "$corpus"/ ;;
    lists) cp -n "$FIX"/get_live_*.json "$FIX"/get_vod_*.json "$FIX"/get_series--*.json "$corpus"/ ;;
    series_info) cp -n "$FIX"/get_series_info*.json "$corpus"/ ;;
    guide) cp -n "$FIX"/get_short_epg*.json "$FIX"/get_simple_data_table*.json "$corpus"/ ;;
    directory) printf '{"ok":true,"url":"http://tv.example.com:8080/"}' >"$corpus/ok.json"
               printf '{"ok":false}' >"$corpus/no.json" ;;
    guide_text) printf 'QkJDIE5ld3MgYW5kIFdlYXRoZXI%%3D' >"$corpus/b64"
                printf '\xe2\x80\xa2\xe2\x80\xa2 [ Kids ] \xe2\x80\xa2\xe2\x80\xa2' >"$corpus/sep"
                printf '2026-01-11 23:00:00' >"$corpus/time" ;;
    pairing) printf '{"code":"ABC234","secret":"k9","expires":600}' >"$corpus/start.json"
             printf '{"code":482913,"secret":"s","expires":59.9}' >"$corpus/numeric.json"
             printf '{"status":"ok","username":"anna","password":12345}' >"$corpus/poll.json" ;;
    playlist_link) printf 'http://tv.example.com:8080/get.php?username=anna&password=s3cret&type=m3u_plus' >"$corpus/link"
                   printf 'https://[::1]:8443/get.php?username=j%%C3%%BCrgen+k&password=50%%off|{x}' >"$corpus/paste"
                   printf 'QZ7K2Q' >"$corpus/code" ;;
    mask) printf '\x04demoError transferring http://h/player_api.php?username=u&password=x - time-out' >"$corpus/api"
          printf '\x01e{"parent_pin":"1234","token":"t"} http://u:pw@h/movie/u/p/1.mp4' >"$corpus/json"
          # A JSON member inside what looks like a stream address: masking twice once differed.
          printf '"://u"toke"\xba:"n/movie/"token":":' >"$corpus/member-in-address"
          # The password "***", the mask itself.
          printf '****' >"$corpus/password-is-the-mask" ;;
    prefs) printf '{"profiles":"[{\\"name\\":\\"u\\",\\"server\\":\\"http://a\\",\\"user\\":\\"u\\",\\"pass_enc\\":\\"x\\"}]","active":"http://a|u","spos":8,"autostart":false,"big":{"i64":"9007199254740993"},"fav:http://a|u":["5","7"],"trk:http://a|u":"{\\"5\\":{\\"a\\":\\"l:eng\\"}}"}' >"$corpus/prefs.json" ;;
  esac
  echo "fuzz_$name: ${SECONDS_EACH}s"
  if ! (cd "$OUT/crashes" && "$OUT/fuzz_$name" -max_total_time="$SECONDS_EACH" -max_len=65536 -timeout=10 \
          -rss_limit_mb=2048 -print_final_stats=0 "$corpus" 2>"$OUT/fuzz_$name.log"); then
    echo "fuzz_$name FAILED, see $OUT/fuzz_$name.log and $OUT/crashes"
    tail -30 "$OUT/fuzz_$name.log"
    rc=1
  else
    grep -E '^#[0-9]+.*DONE' "$OUT/fuzz_$name.log" | tail -1 || true
  fi
done
exit $rc
