#!/bin/bash
# Times Auto Morph on 2 cores (taskset -c 0,1): a stroke on the Balance curve
# released, until the window shows the new result, for 60 s of 44.1 kHz
# sound at the default settings; and the engine alone beside it
# (bench/auto_morph_bench.cpp says what is measured). The inputs are the demo
# sounds, each repeated to 60 s.
# Environment: BUILD_DIR (default build-bench-ui, a Release build), RUNS
# (strokes timed; default 20), CORES (the CPU list for taskset; default 0,1),
# STROKE_SECONDS (a stroke of that much bearer time on a view zoomed to it;
# default: across the middle half of the whole curve), SPECTROGRAM (1: in the
# spectrogram view).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps
build=${BUILD_DIR:-build-bench-ui}
runs=${RUNS:-20}
cores=${CORES:-0,1}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELVANE_BUILD_TESTS=OFF \
    -DKELVANE_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target bench_auto_morph >/dev/null

work=$(mktemp -d /tmp/kelvane-auto-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
sox demo/bearer.wav "$work/bearer60.wav" repeat 13 trim 0 60
sox demo/modulation.wav "$work/modulation60.wav" repeat 13 trim 0 60

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
echo "Auto Morph on cores $cores of $(nproc) ($(uptime | sed 's/.*load/load/'))"
echo
stroke=()
if [ -n "${STROKE_SECONDS:-}" ]; then
    stroke=(--stroke-seconds "$STROKE_SECONDS")
fi
if [ "${SPECTROGRAM:-}" = 1 ]; then
    stroke+=(--spectrogram)
fi
taskset -c "$cores" "$build/bench/bench_auto_morph" "$work/bearer60.wav" \
    "$work/modulation60.wav" "$runs" "${stroke[@]}" 2> >(grep -v propagateSizeHints >&2)
