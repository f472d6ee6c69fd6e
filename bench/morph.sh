#!/bin/bash
# The yardstick: kelvane-cli morph beside a plain implementation of the same
# morph on FFTW (bench/fftw_morph.cpp), both timed as whole processes, which
# is what a user waits for: start-up, reading both files, the level check,
# the morph and writing the result.
#
# Inputs are made from the demo sounds: each repeated to 60 s at 44.1 kHz;
# the case 16/65536 runs on a short pair, 2 s of the bearer and 1.5 s of the
# modulation, where about 18 frames in a row read each modulation position
# (both programs transform a position once for all the frames that read it). For each thread count, every process
# is pinned (taskset) to that many CPUs; FFTW's program has no threads and
# runs the same way each time. The runs are interleaved: a round makes PAIRS
# pairs (ours, theirs, in alternating order) of every case, and the table
# gives the medians of wall time and peak resident memory (the child's own,
# from wait4) over all rounds, and the range of the rounds' median ratios.
# One untimed run of each goes first (file cache, FFTW's wisdom). Every
# case's two outputs are compared byte for byte. Then the 1-hour figures at
# 512/512, and the FFT's own table (bench_fft, pinned to one CPU).
#
# Environment: BUILD_DIR (default build-bench, a Release build), ROUNDS (3),
# PAIRS (15), THREADS (the thread counts, "1 8"), CPUS (the CPUs to pin to,
# taken from the front of the list; default the process's CPUs from the
# last one down), HOUR (1: also the 1-hour pair; 0 skips it), HOUR_RUNS (3),
# FFT (1: also bench_fft; 0 skips it).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps
build=${BUILD_DIR:-build-bench}
rounds=${ROUNDS:-3}
pairs=${PAIRS:-15}
threads=${THREADS:-1 8}
hour=${HOUR:-1}
hourRuns=${HOUR_RUNS:-3}
fftTable=${FFT:-1}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELVANE_BUILD_TESTS=OFF \
    -DKELVANE_BUILD_UI=OFF -DKELVANE_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target kelvane-cli fftw_morph time_child bench_fft \
    bench_fft_baseline >/dev/null
ours=$build/cli/kelvane-cli
theirs=$build/bench/fftw_morph
timer=$build/bench/time_child

work=$(mktemp -d /tmp/kelvane-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
export KELVANE_FFTW_WISDOM="$work/wisdom"

# The CPUs to pin to, in the order they are taken.
if [ -n "${CPUS:-}" ]; then
    read -r -a cpus <<<"$(echo "$CPUS" | tr ',' ' ')"
else
    read -r -a cpus <<<"$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' |
        awk -F- '{ if (NF == 2) for (c = $1; c <= $2; ++c) print c; else print $1 }' |
        sort -rn | tr '\n' ' ')"
fi
pin() { # the first $1 CPUs of the list, as taskset wants them
    local n=$1 list=""
    if [ "$n" -gt "${#cpus[@]}" ]; then n=${#cpus[@]}; fi
    for ((i = 0; i < n; ++i)); do list+="${list:+,}${cpus[i]}"; done
    echo "$list"
}

sox demo/bearer.wav "$work/bearer60.wav" repeat 13 trim 0 60
sox demo/modulation.wav "$work/modulation60.wav" repeat 13 trim 0 60
sox demo/bearer.wav "$work/bearer2.wav" trim 0 2
sox demo/modulation.wav "$work/modulation1.5.wav" trim 0 1.5

# name bearer modulation N1 N2
cases=(
    "512/512 $work/bearer60.wav $work/modulation60.wav 512 512"
    "64/64 $work/bearer60.wav $work/modulation60.wav 64 64"
    "4096/4096 $work/bearer60.wav $work/modulation60.wav 4096 4096"
    "512/4096 $work/bearer60.wav $work/modulation60.wav 512 4096"
    "16/16 $work/bearer60.wav $work/modulation60.wav 16 16"
    "65536/65536 $work/bearer60.wav $work/modulation60.wav 65536 65536"
    "16/65536-short $work/bearer2.wav $work/modulation1.5.wav 16 65536"
)

# run WHO THREADS BEARER MODULATION N1 N2 OUT: "ms KiB" of one pinned run.
run() {
    local who=$1 t=$2 b=$3 m=$4 n1=$5 n2=$6 out=$7 line
    if [ "$who" = ours ]; then
        line=$(taskset -c "$(pin "$t")" "$timer" "$ours" morph "$b" "$m" "$out" --quiet \
            --threads "$t" --bearer-block "$n1" --modulation-block "$n2")
    else
        line=$(taskset -c "$(pin "$t")" "$timer" "$theirs" "$b" "$m" "$out" "$n1" "$n2")
    fi
    read -r ms kib status <<<"$line"
    if [ "$status" != 0 ]; then
        echo "morph.sh: $who failed (status $status) on $b $m $n1/$n2" >&2
        exit 1
    fi
    echo "$ms $kib"
}

results=$work/results # case threads who round ms KiB
: >"$results"
for t in $threads; do
    for c in "${cases[@]}"; do
        read -r name b m n1 n2 <<<"$c"
        run ours "$t" "$b" "$m" "$n1" "$n2" "$work/ours.wav" >/dev/null
        run theirs "$t" "$b" "$m" "$n1" "$n2" "$work/theirs.wav" >/dev/null
        if ! cmp -s "$work/ours.wav" "$work/theirs.wav"; then
            echo "note: the outputs differ at $name" >&2
        fi
    done
done
for ((r = 1; r <= rounds; ++r)); do
    for ((p = 1; p <= pairs; ++p)); do
        for t in $threads; do
            for c in "${cases[@]}"; do
                read -r name b m n1 n2 <<<"$c"
                order="ours theirs"
                if [ $((p % 2)) = 0 ]; then order="theirs ours"; fi
                for who in $order; do
                    echo "$name $t $who $r $(run "$who" "$t" "$b" "$m" "$n1" "$n2" "$work/$who.wav")" \
                        >>"$results"
                done
            done
        done
    done
done

# The medians of a case at a thread count, and the rounds' ratios.
report() {
    awk -v want="$1" -v t="$2" '
        function median(a, n,   i, j, x) {
            for (i = 2; i <= n; ++i) { x = a[i]; for (j = i - 1; j >= 1 && a[j] > x; --j) a[j + 1] = a[j]; a[j + 1] = x }
            return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
        }
        $1 == want && $2 == t {
            k = $3; ++n[k]; ms[k, n[k]] = $5; kib[k, n[k]] = $6
            ++rn[k, $4]; rms[k, $4, rn[k, $4]] = $5; if ($4 > rounds) rounds = $4
        }
        END {
            for (k in n) {
                delete a; for (i = 1; i <= n[k]; ++i) a[i] = ms[k, i]; med[k] = median(a, n[k])
                delete a; for (i = 1; i <= n[k]; ++i) a[i] = kib[k, i]; mem[k] = median(a, n[k])
            }
            lo = 1e9; hi = 0
            for (r = 1; r <= rounds; ++r) {
                delete a; for (i = 1; i <= rn["ours", r]; ++i) a[i] = rms["ours", r, i]; o = median(a, rn["ours", r])
                delete a; for (i = 1; i <= rn["theirs", r]; ++i) a[i] = rms["theirs", r, i]; f = median(a, rn["theirs", r])
                x = o / f; if (x < lo) lo = x; if (x > hi) hi = x
            }
            printf "| %-15s | %2d | %8.1f | %8.1f | %5.2f | %4.2f-%4.2f | %6.1f | %6.1f |\n", want, t,
                med["ours"], med["theirs"], med["ours"] / med["theirs"], lo, hi, mem["ours"] / 1024, mem["theirs"] / 1024
        }' "$results"
}

echo "kelvane-cli morph / FFTW implementation, whole processes, $rounds rounds of $pairs pairs,"
echo "medians; pinned to CPUs ${cpus[*]:0:8} (taken from the front); $(uptime | sed 's/.*load/load/')"
echo
echo "| case            |  T |  ours ms |  FFTW ms | ratio | rounds    | ours MiB | FFTW MiB |"
echo "|-----------------|----|----------|----------|-------|-----------|----------|----------|"
for t in $threads; do
    for c in "${cases[@]}"; do
        read -r name _ <<<"$c"
        report "$name" "$t"
    done
done
echo
echo "ratio: the median of our times over the median of FFTW's (below 1: ours is faster);"
echo "rounds: the lowest and the highest of the rounds' ratios."

if [ "$hour" = 1 ]; then
    sox demo/bearer.wav "$work/bearer3600.wav" repeat 782 trim 0 3600
    sox demo/modulation.wav "$work/modulation3600.wav" repeat 782 trim 0 3600
    rm -f "$work/bearer60.wav" "$work/modulation60.wav"
    hourResults=$work/hour
    : >"$hourResults"
    for t in $threads; do
        for ((i = 1; i <= hourRuns; ++i)); do
            for who in ours theirs; do
                echo "hour $t $who 1 $(run "$who" "$t" "$work/bearer3600.wav" \
                    "$work/modulation3600.wav" 512 512 "$work/$who.wav")" >>"$hourResults"
            done
        done
    done
    rm -f "$work/ours.wav" "$work/theirs.wav"
    echo
    echo "1 hour + 1 hour at 512/512, median of $hourRuns runs each:"
    echo
    echo "| case            |  T |  ours ms |  FFTW ms | ratio | rounds    | ours MiB | FFTW MiB |"
    echo "|-----------------|----|----------|----------|-------|-----------|----------|----------|"
    results=$hourResults
    for t in $threads; do
        report hour "$t"
    done
fi

if [ "$fftTable" = 1 ]; then
    echo
    echo "The FFT, forward + inverse, fastest of 10 repetitions, pinned to CPU ${cpus[0]}:"
    for b in bench_fft bench_fft_baseline; do
        echo
        echo "$b:"
        taskset -c "${cpus[0]}" "$build/bench/$b" --benchmark_repetitions=10 \
            --benchmark_min_time=0.05 2>/dev/null | sed -n '/plan ns/,$p'
    done
fi
