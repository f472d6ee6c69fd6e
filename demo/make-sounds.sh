#!/bin/sh
# Makes the two demo sounds from nothing but sox and espeak-ng (both in
# scripts/install-deps). The files in this folder were made with it; other
# versions of the tools may give slightly different samples.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Bearer: a sawtooth pad, A minor then F major, 2.3 s each, 44.1 kHz mono.
sox -n -r 44100 -c 4 "$tmp/am.wav" synth 2.4 sawtooth 110 sawtooth 130.81 sawtooth 164.81 sawtooth 220
sox -n -r 44100 -c 4 "$tmp/f.wav" synth 2.4 sawtooth 87.31 sawtooth 130.81 sawtooth 174.61 sawtooth 220
sox "$tmp/am.wav" "$tmp/am1.wav" remix -
sox "$tmp/f.wav" "$tmp/f1.wav" remix -
sox "$tmp/am1.wav" "$tmp/f1.wav" "$tmp/pad.wav" splice -q 2.3,0.1
sox "$tmp/pad.wav" -D -b 16 bearer.wav trim 0 4.6 lowpass 5000 \
    chorus 0.7 0.9 55 0.4 0.25 2 -t fade q 0.1 4.6 0.3 norm -1

# Modulation: synthetic speech, resampled to the bearer's rate without
# dither (so that its pauses stay digital silence), the silence at both ends cut.
espeak-ng -v en-gb -s 140 -p 40 -g 0 -w "$tmp/speech.wav" \
    "every sound can speak and now this chord is talking with a human voice"
sox "$tmp/speech.wav" -D -r 44100 -b 16 modulation.wav \
    silence 1 0.01 0.1% reverse silence 1 0.01 0.1% reverse norm -1
