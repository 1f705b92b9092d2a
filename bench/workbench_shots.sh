#!/usr/bin/env bash
# Takes the README's pictures of the chart's tools from the real window under Xvfb: the cursors
# on the first pull of the sample log, the pulls of a simulated run, that run against another,
# a long run against time, and the live status while the simulated device records.
#   bench/workbench_shots.sh [BUILD_DIR=build]     (configured with -DDARVELON_BENCH=ON)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scratch=$(mktemp -d)
# The simulator publishes its port here, never in the user's own ports folder.
export XDG_DATA_HOME=$scratch
sim=
cleanup() {
  if [ -n "$sim" ]; then kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

xvfb-run -a "$build/bench/workbench_shots" cursors samples/engine-demo.dcc docs/cursors.png
# Today's run, the simulated sweep, and yesterday's, simulated racing.
"$build/tools/darvelon-cli" simulate --output "$scratch/today.dcc" --seconds 120 --seed 3 2>/dev/null
"$build/tools/darvelon-cli" simulate --output "$scratch/yesterday.dcc" --seconds 150 --seed 11 --profile race 2>/dev/null
xvfb-run -a "$build/bench/workbench_shots" pulls "$scratch/today.dcc" docs/pulls.png docs/pulls-chart.png
xvfb-run -a "$build/bench/workbench_shots" compare "$scratch/today.dcc" "$scratch/yesterday.dcc" \
  docs/compare.png docs/compare-curve.png
# A longer run against time: a pull in seconds, the whole of it in h:mm:ss.
"$build/tools/darvelon-cli" simulate --output "$scratch/long.dcc" --seconds 1500 --seed 3 2>/dev/null
xvfb-run -a "$build/bench/workbench_shots" time "$scratch/long.dcc" docs/time-pull.png docs/time-run.png

"$build/tools/darvelon-cli" simulate --port 1 --profile sweep --seconds 120 >/dev/null 2>&1 &
sim=$!
for _ in $(seq 100); do [ -e "$scratch/darvelon/ports/com1" ] && break; sleep 0.1; done
xvfb-run -a "$build/bench/workbench_shots" live 1 20 docs/live-status.png
echo "docs/cursors.png docs/pulls.png docs/pulls-chart.png docs/compare.png docs/compare-curve.png" \
  "docs/time-pull.png docs/time-run.png docs/live-status.png"
