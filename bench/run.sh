#!/usr/bin/env bash
# Runs the benchmarks with their comparison commands: bench/run.sh BUILD_DIR
set -euo pipefail
BUILD=$(cd "${1:?usage: bench/run.sh BUILD_DIR}" && pwd)
DATA="$BUILD/bench-data"
mkdir -p "$DATA"

# The answers of the demo provider at 100 000 and 200 000 channels.
fetch() {
  local n=$1 out pid base
  [ -s "$DATA/live-$n.json" ] && return 0
  out=$(mktemp)
  "$BUILD/bin/qz-demo-panel" --port 0 --channels "$n" --media "$BUILD/demo-media" >"$out" 2>/dev/null &
  pid=$!
  for _ in $(seq 100); do [ -s "$out" ] && break; sleep 0.1; done
  base=$(head -1 "$out")
  curl -sf -o "$DATA/live-$n.json" "$base/player_api.php?username=demo&password=demo&action=get_live_streams"
  curl -sf -o "$DATA/cats-$n.json" "$base/player_api.php?username=demo&password=demo&action=get_live_categories"
  kill "$pid"; wait "$pid" 2>/dev/null || true
  rm -f "$out"
}

compare() {
  local file=$1
  if command -v node >/dev/null; then
    node -e '
      const b = require("fs").readFileSync(process.argv[1], "utf8"); let best = 1e9;
      for (let i = 0; i < 5; i++) { const t = process.hrtime.bigint(); JSON.parse(b);
        best = Math.min(best, Number(process.hrtime.bigint() - t) / 1e6); }
      console.log("node JSON.parse: " + best.toFixed(1) + " ms (best of 5)");' "$file"
  fi
  python3 -c '
import json, sys, time
b = open(sys.argv[1], "rb").read(); best = 1e9
for _ in range(5):
    t = time.perf_counter(); json.loads(b); best = min(best, time.perf_counter() - t)
print("python3 json.loads: %.1f ms (best of 5)" % (best * 1000))' "$file"
}

for n in 100000 200000; do
  fetch "$n"
  echo "== get_live_streams, $n channels ($(du -h "$DATA/live-$n.json" | cut -f1))"
  QZ_BENCH_LIVE="$DATA/live-$n.json" QZ_BENCH_CATS="$DATA/cats-$n.json" "$BUILD/bench/bench_ingest" \
    --benchmark_min_time=1
  compare "$DATA/live-$n.json"
  echo
done

echo "== the user-interface thread while the list loads"
"$BUILD/bench/bench_liveall" 100000
"$BUILD/bench/bench_liveall" 200000
