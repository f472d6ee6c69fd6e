#!/bin/bash
# Times the plugin's run() on 48 kHz stereo (bench/lv2_bench.cpp: CPU share
# of one core, the longest run(), the cost per frame beside the offline
# engine's), then lv2bench's own timing of the installed-style bundle, then
# the output level of the demo pair over a table of settings
# (bench/lv2_levels.cpp).
# Environment: BUILD_DIR (default build-bench, a Release build), SECONDS_
# (default 60), BUFFER (host buffer, default 256).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps
build=${BUILD_DIR:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELVANE_BUILD_TESTS=OFF \
    -DKELVANE_BUILD_UI=OFF -DKELVANE_BUILD_BENCH=ON -DKELVANE_BUILD_LV2=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target bench_lv2 bench_lv2_levels kelvane_lv2 \
    >/dev/null

echo "load: $(uptime | sed 's/.*load/load/')"
"$build/bench/bench_lv2" "$build/lib/lv2/kelvane.lv2/kelvane.so" demo/bearer.wav \
    demo/modulation.wav "${SECONDS_:-60}" "${BUFFER:-256}"
echo
echo "lv2bench, stereo, default controls (1024 / 1024), 48 kHz:"
LV2_PATH="$PWD/$build/lib/lv2" lv2bench -b "${BUFFER:-256}" -n 2880000 urn:kelvane:live:stereo
echo
echo "Output level of the demo pair, mono plugin:"
"$build/bench/bench_lv2_levels" "$build/lib/lv2/kelvane.lv2/kelvane.so" demo/bearer.wav \
    demo/modulation.wav "${BUFFER:-256}"
