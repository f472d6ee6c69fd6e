#!/bin/bash
# The yardstick: kelvane-cli morph beside the shared yardstick
# (../shared/yardstick: fftw_morph, a plain FFTW r2c/c2r implementation of
# the same morph), both timed as whole processes, which is what a user
# waits for: start-up, reading both files, the level check, the morph and
# writing the result.
#
# The yardstick is built and its inputs made as its README says, from where
# it lies (never copied here): build.sh into a temporary folder (its
# -O3 -march=native fftw_morph), gen_inputs.py for the 60 s pair and the
# short pair (2 s bearer, 1.6 s modulation). fftw_morph runs with
# --cache-mod and FFTW wisdom, after one untimed run of every case that
# plans and stores it; both programs get the same thread count, and every
# process is pinned (taskset) to that many CPUs. A round makes PAIRS pairs
# (ours, theirs, in alternating order) of every case; the table gives the
# medians of wall time and peak resident memory (the child's own, from
# wait4) over all rounds, and the range of the rounds' median ratios. The
# outputs agree up to rounding: the count of samples that differ is printed
# once per case. Then our own 24-bit FLAC result beside our 16-bit WAV one
# on the 60 s pair at 512/512 (interleaved the same way), and the FFT's
# table (bench_fft, pinned to one CPU).
#
# Environment: YARDSTICK (the yardstick's folder; default ../shared/yardstick
# beside the repository or beside its worktree folder), BUILD_DIR (default
# build-bench, a Release build), ROUNDS (3), PAIRS (5), THREADS (the thread
# counts, "1 8"), CPUS (the CPUs to pin to, taken from the front of the
# list; default the process's CPUs from the last one down), TABLE (1: the
# table against the yardstick), FLAC (1: also the FLAC figure), FFT (1:
# also bench_fft).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps
if ! /usr/bin/python3 -c 'import numpy' 2>/dev/null; then
    # The yardstick's inputs are made with numpy.
    if [ "$(id -u)" = 0 ]; then
        apt-get install -y python3-numpy >/dev/null
    else
        echo "morph.sh: the yardstick's gen_inputs.py needs python3-numpy" >&2
        exit 1
    fi
fi
yardstick=${YARDSTICK:-}
if [ -z "$yardstick" ]; then
    for d in ../shared/yardstick ../../shared/yardstick; do
        if [ -f "$d/build.sh" ]; then
            yardstick=$d
            break
        fi
    done
fi
if [ ! -f "${yardstick:-/nonexistent}/build.sh" ]; then
    echo "morph.sh: no yardstick found; set YARDSTICK to its folder" >&2
    exit 1
fi
build=${BUILD_DIR:-build-bench}
rounds=${ROUNDS:-3}
pairs=${PAIRS:-5}
threads=${THREADS:-1 8}
table=${TABLE:-1}
flacFigure=${FLAC:-1}
fftTable=${FFT:-1}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELVANE_BUILD_TESTS=OFF \
    -DKELVANE_BUILD_UI=OFF -DKELVANE_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target kelvane-cli time_child bench_fft \
    bench_fft_baseline >/dev/null
ours=$build/cli/kelvane-cli
timer=$build/bench/time_child

work=$(mktemp -d /tmp/kelvane-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$yardstick/build.sh" "$work/yardstick" >/dev/null
theirs=$work/yardstick/fftw_morph
/usr/bin/python3 "$yardstick/gen_inputs.py" "$work/in" >/dev/null
wisdom=$work/wisdom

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

# name bearer modulation N1 N2
in=$work/in
cases=(
    "512/512 $in/bearer60.wav $in/mod60.wav 512 512"
    "64/64 $in/bearer60.wav $in/mod60.wav 64 64"
    "4096/4096 $in/bearer60.wav $in/mod60.wav 4096 4096"
    "512/4096 $in/bearer60.wav $in/mod60.wav 512 4096"
    "16/16 $in/bearer60.wav $in/mod60.wav 16 16"
    "65536/65536 $in/bearer60.wav $in/mod60.wav 65536 65536"
    "16/65536-short $in/bearer_short.wav $in/mod_short.wav 16 65536"
)

# run WHO THREADS BEARER MODULATION N1 N2 OUT [ARGS...]: "ms KiB" of one
# pinned run.
run() {
    local who=$1 t=$2 b=$3 m=$4 n1=$5 n2=$6 out=$7 line
    shift 7
    if [ "$who" = theirs ]; then
        line=$(taskset -c "$(pin "$t")" "$timer" "$theirs" "$b" "$m" "$out" --n1 "$n1" \
            --n2 "$n2" --threads "$t" --cache-mod --wisdom "$wisdom")
    else
        line=$(taskset -c "$(pin "$t")" "$timer" "$ours" morph "$b" "$m" "$out" --quiet \
            --threads "$t" --bearer-block "$n1" --modulation-block "$n2" "$@")
    fi
    read -r ms kib status <<<"$line"
    if [ "$status" != 0 ]; then
        echo "morph.sh: $who failed (status $status) on $b $m $n1/$n2" >&2
        exit 1
    fi
    echo "$ms $kib"
}

# How many 16-bit samples of two WAV files of one length differ, and by
# how much at most.
differences() {
    /usr/bin/python3 - "$1" "$2" <<'EOF'
import sys
import numpy as np
a, b = (np.fromfile(f, dtype="<i2", offset=44).astype(np.int32) for f in sys.argv[1:3])
d = np.abs(a - b)
print(f"{int((d > 0).sum())} of {len(d)} samples differ, by at most {int(d.max())}")
EOF
}

if [ "$table" = 1 ]; then
    echo "Untimed runs (FFTW's plans, the file cache); our output beside the yardstick's:"
    for t in $threads; do
        for c in "${cases[@]}"; do
            read -r name b m n1 n2 <<<"$c"
            run theirs "$t" "$b" "$m" "$n1" "$n2" "$work/theirs.wav" >/dev/null
            run ours "$t" "$b" "$m" "$n1" "$n2" "$work/ours.wav" >/dev/null
            if [ "$t" = "${threads%% *}" ]; then
                echo "  $name: $(differences "$work/ours.wav" "$work/theirs.wav")"
            fi
        done
    done

    results=$work/results # case threads who round ms KiB
    : >"$results"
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
fi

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
            printf "| %-15s | %2d | %8.1f | %12.1f | %5.2f | %4.2f-%4.2f | %8.1f | %13.1f |\n", want, t,
                med["ours"], med["theirs"], med["ours"] / med["theirs"], lo, hi, mem["ours"] / 1024, mem["theirs"] / 1024
        }' "$results"
}

if [ "$table" = 1 ]; then
    echo
    echo "kelvane-cli morph / the yardstick (fftw_morph), whole processes, $rounds rounds of $pairs"
    echo "pairs, medians; pinned to CPUs ${cpus[*]:0:8} (taken from the front); $(uptime | sed 's/.*load/load/')"
    echo
    echo "| case            |  T |  ours ms | yardstick ms | ratio | rounds    | ours MiB | yardstick MiB |"
    echo "|-----------------|----|----------|--------------|-------|-----------|----------|---------------|"
    for t in $threads; do
        for c in "${cases[@]}"; do
            read -r name _ <<<"$c"
            report "$name" "$t"
        done
    done
    echo
    echo "ratio: the median of our times over the median of the yardstick's (below 1: ours is"
    echo "faster); rounds: the lowest and the highest of the rounds' ratios."
fi

if [ "$flacFigure" = 1 ]; then
    # Ours against ours: "theirs" is the 16-bit WAV result here.
    flacResults=$work/flac
    : >"$flacResults"
    read -r _ b m n1 n2 <<<"${cases[0]}"
    # Untimed: at every thread count the file passes the flac tool's test
    # and holds the samples of the 24-bit WAV of the same result.
    run ours 1 "$b" "$m" "$n1" "$n2" "$work/ours24.wav" --bits 24 >/dev/null
    sox "$work/ours24.wav" -t raw "$work/ours24.raw"
    for t in $threads; do
        run ours "$t" "$b" "$m" "$n1" "$n2" "$work/ours.flac" --bits 24 >/dev/null
        if command -v flac >/dev/null && ! flac -t -s "$work/ours.flac" 2>/dev/null; then
            echo "morph.sh: flac -t refuses the FLAC result at $t threads" >&2
            exit 1
        fi
        sox "$work/ours.flac" -t raw "$work/ours.raw"
        if ! cmp -s "$work/ours.raw" "$work/ours24.raw"; then
            echo "morph.sh: the FLAC result at $t threads holds other samples than the WAV" >&2
            exit 1
        fi
    done
    for ((r = 1; r <= rounds; ++r)); do
        for ((p = 1; p <= pairs; ++p)); do
            for t in $threads; do
                order="ours theirs"
                if [ $((p % 2)) = 0 ]; then order="theirs ours"; fi
                for who in $order; do
                    if [ "$who" = ours ]; then
                        echo "flac24 $t ours $r $(run ours "$t" "$b" "$m" "$n1" "$n2" \
                            "$work/ours.flac" --bits 24)" >>"$flacResults"
                    else
                        echo "flac24 $t theirs $r $(run ours "$t" "$b" "$m" "$n1" "$n2" \
                            "$work/ours.wav")" >>"$flacResults"
                    fi
                done
            done
        done
    done
    echo
    echo "Our 24-bit FLAC result (\"ours\") beside our 16-bit WAV result (\"yardstick\"),"
    echo "60 s pair at 512/512:"
    echo
    results=$flacResults
    for t in $threads; do
        report flac24 "$t"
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
