#!/bin/bash
# Makes the seed corpus of fuzz_sound_file: tiny files of every format the
# loader hands to libsndfile, made with sox and with libsndfile itself
# (through kelvane-cli convert for FLAC/AIFF output it writes, and a short
# C++ program for MP3 and Opus). Run from the repository root with a built
# tree: tests/fuzz/make-sound-corpus.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
out=tests/fuzz/corpus/sound
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"
rm -f "$out"/*

sox -n -r 8000 -c 2 -b 16 "$tmp/src.wav" synth 0.02 sine 300 sine 500
sox -D "$tmp/src.wav" -b 24 "$out/pcm24.wav"
sox -D "$tmp/src.wav" -b 32 -e signed "$out/pcm32.wav"
sox -D "$tmp/src.wav" -b 32 -e float "$out/float32.wav"
sox -D "$tmp/src.wav" -b 64 -e float -c 1 "$out/float64-mono.wav"
sox -D "$tmp/src.wav" -e a-law "$out/alaw.wav"
sox -D "$tmp/src.wav" "$out/stereo.flac"
sox -D "$tmp/src.wav" -b 24 "$out/wide.flac"
sox -D "$tmp/src.wav" "$out/stereo.aiff"
sox -D "$tmp/src.wav" -b 24 "$out/aifc.aifc"
sox -D "$tmp/src.wav" "$out/stereo.caf"
sox -D "$tmp/src.wav" -b 24 "$out/wide.w64"
sox -D "$tmp/src.wav" -c 3 "$out/three.wav"
sox -n -r 8000 -c 1 "$out/vorbis.ogg" synth 0.05 sine 300
cp "$tmp/src.wav" "$out/pcm16.wav"
"$build/cli/kelvane-cli" convert "$tmp/src.wav" "$out/written.flac" --bits 24 >/dev/null

cat >"$tmp/lossy.cpp" <<'CPP'
#include <sndfile.h>
#include <cmath>
#include <vector>
int main(int, char** argv) {
    const int formats[] = {SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, SF_FORMAT_OGG | SF_FORMAT_OPUS,
                           SF_FORMAT_RF64 | SF_FORMAT_PCM_24};
    for (int i = 0; i < 3; ++i) {
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 1;
        info.format = formats[i];
        SNDFILE* f = sf_open(argv[i + 1], SFM_WRITE, &info);
        if (!f) return 1;
        std::vector<float> v(480);
        for (std::size_t n = 0; n < v.size(); ++n) v[n] = 0.5f * std::sin(0.05f * n);
        sf_writef_float(f, v.data(), static_cast<sf_count_t>(v.size()));
        sf_close(f);
    }
}
CPP
g++ -O1 "$tmp/lossy.cpp" -o "$tmp/lossy" -lsndfile
"$tmp/lossy" "$out/short.mp3" "$out/short.opus" "$out/wide.rf64"
# A cut-short FLAC and MP3.
head -c 300 "$out/stereo.flac" >"$out/cut.flac"
head -c 200 "$out/short.mp3" >"$out/cut.mp3"
ls -l "$out"
