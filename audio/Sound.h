// LoadedSound: a loaded sound file in the precision of its samples.
//
// Each channel kept is one array: 16-bit integers for 8- and 16-bit PCM
// (8-bit samples as (b - 128) * 256, as the WAV reader has always read
// them), 32-bit floats for everything else (24-bit and 32-bit integers,
// float files, compressed formats), all on the scale of 16-bit samples
// (full scale 32768). A float holds a 24-bit sample exactly; a 32-bit
// integer sample keeps its 24 most significant bits (an error of at most
// 2^-24 of its value). Every channel also carries the shift the morph adds
// to it, minus its mean, so that the morph reads it as a Block with its mean
// removed would hold it (block/SampleView.h).
//
// SoundInfo says what the file is, for the messages and kelvane-cli info.
// Plain values: a LoadedSound owns its arrays, moves cheaply and is read-only once
// loaded; reading it from several threads is safe.
#pragma once

#include "block/SampleView.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SoundInfo {
    std::string container; // "WAV", "AIFF", "FLAC", "Ogg", "MP3", "CAF", "RF64", "W64", ...
    // "PCM", "PCM (WAVE_FORMAT_EXTENSIBLE)", "float", "Vorbis", "Opus",
    // "MPEG layer 3", "A-law", ...
    std::string encoding;
    std::int32_t bits = 0; // bits per sample; 0 for a lossy encoding
    std::int32_t channels = 0;
    std::int32_t sampleRate = 0;
    // Frames as the file declares them; -1 when it does not say (an Ogg file
    // whose end is missing).
    std::int64_t frames = 0;

    // What the file is in a few words: "mono 16-bit WAV", "12-channel 32-bit
    // float WAV", "stereo Ogg Vorbis file", "stereo 24-bit FLAC file".
    std::string Describe() const;
};

// "a " or "an " before words that name a sound: "an 8-channel ...", "an
// MP3", "a FLAC".
std::string WithArticle(const std::string& words);

class SoundChannel {
public:
    SoundChannel() = default;
    // length samples of the type (Int16 or Float32), not initialised.
    // Throws std::bad_alloc when memory runs out.
    SoundChannel(SampleType type, std::int32_t length);

    SampleType Type() const { return m_Type; }
    std::int32_t Length() const { return m_iLength; }
    std::int16_t* Int16() { return static_cast<std::int16_t*>(m_Data.get()); }
    float* Float32() { return static_cast<float*>(m_Data.get()); }
    void* Data() { return m_Data.get(); }
    const void* Data() const { return m_Data.get(); }
    // Minus the mean of the samples.
    double Shift() const { return m_dShift; }

    // Keeps the first length samples, or makes room for more (not
    // initialised); throws std::bad_alloc, leaving the channel as it was,
    // when growing fails.
    void Resize(std::int32_t length);
    // Sets the shift from the samples: for 16-bit samples from their exact
    // integer sum; for floats from a sum in a fixed order, the same on any
    // machine and for any number of threads (0: one per CPU).
    void ComputeShift(int threads = 1);
    // Sets the shift of 16-bit samples from their exact sum (SumOf over all
    // of them, in parts or not): the shift ComputeShift sets.
    void SetShiftFromSum(std::int64_t sum);

    // The samples with the shift, as the morph reads them.
    SampleView View() const { return {m_Type, m_Data.get(), m_iLength, m_dShift}; }
    // The samples as stored, without the shift.
    SampleView RawView() const { return {m_Type, m_Data.get(), m_iLength, 0.0}; }

private:
    struct Free {
        void operator()(void* p) const;
    };
    SampleType m_Type = SampleType::Int16;
    std::int32_t m_iLength = 0;
    std::unique_ptr<void, Free> m_Data;
    double m_dShift = 0.0;
};

// The exact sum of n 16-bit samples.
std::int64_t SumOf(const std::int16_t* samples, std::int64_t n);

struct LoadedSound {
    SoundInfo info;
    std::int32_t sampleRate = 0;
    // The channels loaded, and each one's number in the file (0 first).
    std::vector<SoundChannel> channels;
    std::vector<std::int32_t> fileChannels;
    // The channel (an index into channels) for a mono use: 0, or the one
    // the channel question chose when both of a two-channel file are kept.
    std::int32_t picked = 0;
    // Not empty when less could be loaded than the file declares: "x.flac is
    // cut short after 1.2 s: the 1.2 s were loaded". The sound is usable.
    std::string notice;

    std::int32_t Length() const { return channels.empty() ? 0 : channels.front().Length(); }
};
