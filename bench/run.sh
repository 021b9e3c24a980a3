#!/usr/bin/env bash
# Runs every benchmark of a build (bench_* in its bin folder) on a private
# display, each with the comparison it prints itself.
set -uo pipefail
BUILD=${1:?build folder}
shift || true
rc=0
for b in "$BUILD"/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1920x1080x24" "$b" "$@" || rc=1
done
exit $rc
