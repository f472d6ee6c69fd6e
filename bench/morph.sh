#!/bin/bash
# Times the morph, ours beside the same frame loop on FFTW's transforms.
#
# First, kelvane-cli morph end to end (reading both WAV files, the level
# check, the morph, writing the result), at 1 thread and at all cores.
# Then the engine alone (bench/morph_bench.cpp) at 1, 2 and all threads.
# Both parts run twice: on the program's own FFT, and on a second build of
# the same sources in which bench/fftw/block/RealFFT.h puts FFTW's transforms
# (r2c and c2r, FFTW_MEASURE) in the place of ours; nothing else differs. FFTW is used
# here only.
#
# Inputs are made from the demo sounds: each repeated to 60 s at 44.1 kHz;
# the short pairs for (16, 65536) are the demo pair itself (4.6 s each, every
# frame reads another modulation position) and 2 s of the bearer with 1.5 s
# of the modulation (about 18 frames read each position).
# Environment: BUILD_DIR (default build-bench, a Release build), REPS (runs
# per measurement, the best taken; default 3).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps
build=${BUILD_DIR:-build-bench}
reps=${REPS:-3}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELVANE_BUILD_TESTS=OFF \
    -DKELVANE_BUILD_UI=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target kelvane-cli kelvane_morph kelvane_audio >/dev/null

work=$(mktemp -d /tmp/kelvane-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

flags=(-std=c++20 -O3 -DNDEBUG -fno-math-errno -fno-trapping-math -Wno-psabi -pthread)
read -r -a fftw <<<"$(pkg-config --cflags --libs fftw3)"

# Ours: the benchmark on the built libraries.
c++ "${flags[@]}" -I. bench/morph_bench.cpp "$build/morph/libkelvane_morph.a" \
    "$build/audio/libkelvane_audio.a" "$build/block/libkelvane_block.a" -o "$work/bench-ours"

# The yardstick: every source again, with FFTW behind block/RealFFT.h.
mkdir -p "$work/obj"
sources=(morph/*.cpp audio/*.cpp cli/*.cpp bench/fftw/RealFFT.cpp bench/morph_bench.cpp)
for f in block/*.cpp; do
    [ "$f" = block/RealFFT.cpp ] || sources+=("$f")
done
printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -I{} sh -c \
    'c++ "$@" -c {} -o "'"$work"'/obj/$(echo {} | tr / _).o"' _ "${flags[@]}" -Ibench/fftw -I.
common=()
for o in "$work"/obj/*.o; do
    case "$o" in
    */cli_* | */bench_morph_bench.cpp.o) ;;
    *) common+=("$o") ;;
    esac
done
c++ "${flags[@]}" "$work"/obj/cli_*.o "${common[@]}" "${fftw[@]}" -o "$work/cli-fftw"
c++ "${flags[@]}" "$work/obj/bench_morph_bench.cpp.o" "${common[@]}" "${fftw[@]}" \
    -o "$work/bench-fftw"

sox demo/bearer.wav "$work/bearer60.wav" repeat 13 trim 0 60
sox demo/modulation.wav "$work/modulation60.wav" repeat 13 trim 0 60
sox demo/bearer.wav "$work/bearer2.wav" trim 0 2
sox demo/modulation.wav "$work/modulation1.5.wav" trim 0 1.5

cores=$(nproc)
export KELVANE_FFTW_WISDOM="$work/wisdom"

# best COMMAND...: the best wall time of $reps runs, in milliseconds, after
# one run that is not timed (FFTW plans, the file cache).
best() {
    "$@" >/dev/null
    local b=""
    for _ in $(seq "$reps"); do
        local t0 t1 ms
        t0=$(date +%s%N)
        "$@" >/dev/null
        t1=$(date +%s%N)
        ms=$(((t1 - t0) / 1000000))
        if [ -z "$b" ] || [ "$ms" -lt "$b" ]; then b=$ms; fi
    done
    echo "$b"
}

row() { # label bearer modulation n1 n2 seconds samples
    local label=$1 bearer=$2 mod=$3 n1=$4 n2=$5 seconds=$6 samples=$7
    for t in 1 "$cores"; do
        local ours theirs
        ours=$(best "$build/cli/kelvane-cli" morph "$bearer" "$mod" "$work/out.wav" --quiet \
            --threads "$t" --bearer-block "$n1" --modulation-block "$n2")
        theirs=$(best "$work/cli-fftw" morph "$bearer" "$mod" "$work/out.wav" --quiet \
            --threads "$t" --bearer-block "$n1" --modulation-block "$n2")
        awk -v l="$label" -v n1="$n1" -v n2="$n2" -v t="$t" -v a="$ours" -v b="$theirs" \
            -v s="$seconds" -v n="$samples" 'BEGIN { if (a < 1) a = 1; if (b < 1) b = 1;
            printf "| %-21s | %5d | %5d | %2d | %7d | %11.0f | %9.1fx | %7d | %9.1fx | %5.2f |\n",
                   l, n1, n2, t, a, n / (a / 1000), s / (a / 1000), b, s / (b / 1000), b / a }'
    done
}

echo "kelvane-cli morph, end to end, best of $reps, $cores cores ($(uptime | sed 's/.*load/load/'))"
echo
echo "| input                 |    N1 |    N2 |  T |      ms |   samples/s |  realtime | FFTW ms |  FFTW rt. | ratio |"
echo "|-----------------------|-------|-------|----|---------|-------------|-----------|---------|-----------|-------|"
for pair in "512 512" "64 64" "4096 4096" "512 4096"; do
    # shellcheck disable=SC2086
    row "60 s + 60 s" "$work/bearer60.wav" "$work/modulation60.wav" $pair 60 2646000
done
row "demo pair, 4.6 s each" demo/bearer.wav demo/modulation.wav 16 65536 4.6 202860
row "2 s + 1.5 s" "$work/bearer2.wav" "$work/modulation1.5.wav" 16 65536 2 88200
echo
echo "ratio: FFTW's time over ours (above 1: ours is faster)."

engine() { # title bearer modulation n1 n2
    echo
    echo "$1, N1 N2 = $4 $5:"
    "$work/bench-ours" "$2" "$3" "$4" "$5" "$reps" ours
    "$work/bench-fftw" "$2" "$3" "$4" "$5" "$reps" FFTW
}

echo
echo "The engine alone, best of $reps:"
for pair in "512 512" "64 64" "4096 4096" "512 4096"; do
    # shellcheck disable=SC2086
    engine "60 s + 60 s" "$work/bearer60.wav" "$work/modulation60.wav" $pair
done
engine "demo pair" demo/bearer.wav demo/modulation.wav 16 65536
engine "2 s + 1.5 s" "$work/bearer2.wav" "$work/modulation1.5.wav" 16 65536
