#!/bin/bash
# Times the morph. Part 1: kelvane-cli morph end to end (reading both WAV
# files, the level check, the morph, writing the result) on 60 s at 44.1 kHz
# and on short pairs, at 1 thread and at all cores. Part 2: the engine alone
# (bench/morph_bench.cpp) at 1, 2 and all threads, beside the same frame loop
# with FFTW's transforms on one thread.
#
# Inputs are made from the demo sounds: each repeated to 60 s; the short
# pairs are the demo pair itself (4.6 s each) and 2 s of the bearer with
# 1.5 s of the modulation, whose frames share modulation positions.
# Environment: BUILD_DIR (default build-bench, a Release build), REPS
# (repetitions, best taken; default 3).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps
build=${BUILD_DIR:-build-bench}
reps=${REPS:-3}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target kelvane-cli kelvane_morph kelvane_audio >/dev/null
cli="$build/cli/kelvane-cli"

work=$(mktemp -d /tmp/kelvane-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The engine benchmark links the static libraries and FFTW; it is never part
# of the program.
# shellcheck disable=SC2046
c++ -std=c++20 -O3 -I. bench/morph_bench.cpp \
    "$build/morph/libkelvane_morph.a" "$build/audio/libkelvane_audio.a" \
    "$build/block/libkelvane_block.a" $(pkg-config --cflags --libs fftw3) -pthread \
    -o "$work/morph_bench"

sox demo/bearer.wav "$work/bearer60.wav" repeat 13 trim 0 60
sox demo/modulation.wav "$work/modulation60.wav" repeat 13 trim 0 60
sox demo/bearer.wav "$work/bearer2.wav" trim 0 2
sox demo/modulation.wav "$work/modulation1.5.wav" trim 0 1.5

cores=$(nproc)
now() { date +%s%N; }

# best SECONDS-OF-BEARER COMMAND...: the best wall time of $reps runs.
best() {
    local b=""
    for _ in $(seq "$reps"); do
        local t0 t1
        t0=$(now)
        "$@" >/dev/null
        t1=$(now)
        local ms=$(((t1 - t0) / 1000000))
        if [ -z "$b" ] || [ "$ms" -lt "$b" ]; then b=$ms; fi
    done
    echo "$b"
}

row() { # label bearer modulation n1 n2 seconds samples
    local label=$1 bearer=$2 mod=$3 n1=$4 n2=$5 seconds=$6 samples=$7
    for t in 1 "$cores"; do
        local ms
        ms=$(best "$cli" morph "$bearer" "$mod" "$work/out.wav" --quiet --threads "$t" \
            --bearer-block "$n1" --modulation-block "$n2")
        awk -v l="$label" -v n1="$n1" -v n2="$n2" -v t="$t" -v ms="$ms" -v s="$seconds" \
            -v n="$samples" 'BEGIN { if (ms < 1) ms = 1;
            printf "| %-22s | %5d | %5d | %2d | %8d | %13.0f | %9.1fx |\n",
                   l, n1, n2, t, ms, n / (ms / 1000), s / (ms / 1000) }'
    done
}

echo "kelvane-cli morph, end to end (best of $reps), $(nproc) cores:"
echo
echo "| input                  |    N1 |    N2 |  T | ms       | samples/s     | realtime   |"
echo "|------------------------|-------|-------|----|----------|---------------|------------|"
for pair in "512 512" "64 64" "4096 4096" "512 4096"; do
    # shellcheck disable=SC2086
    row "60 s + 60 s" "$work/bearer60.wav" "$work/modulation60.wav" $pair 60 2646000
done
row "demo pair, 4.6 s each" demo/bearer.wav demo/modulation.wav 16 65536 4.6 202860
row "2 s + 1.5 s" "$work/bearer2.wav" "$work/modulation1.5.wav" 16 65536 2 88200

echo
echo "The engine alone (best of $reps):"
for pair in "512 512" "64 64" "4096 4096" "512 4096"; do
    echo
    echo "60 s + 60 s, N1 N2 = $pair:"
    # shellcheck disable=SC2086
    "$work/morph_bench" "$work/bearer60.wav" "$work/modulation60.wav" $pair "$reps"
done
echo
echo "demo pair, N1 N2 = 16 65536:"
"$work/morph_bench" demo/bearer.wav demo/modulation.wav 16 65536 "$reps"
echo
echo "2 s + 1.5 s, N1 N2 = 16 65536:"
"$work/morph_bench" "$work/bearer2.wav" "$work/modulation1.5.wav" 16 65536 "$reps"
