// Reading the sound files our WAV reader does not take, through libsndfile:
// WAV with 24- or 32-bit integer or float samples (also extensible, RF64,
// W64), AIFF/AIFC, FLAC, Ogg Vorbis, Opus, MP3, CAF and what else it knows.
//
// libsndfile reads through its virtual I/O from a WaveSource, so files and
// memory buffers (the fuzz target) go through the same code. 16-bit and
// 8-bit PCM becomes 16-bit samples as sf_readf_short gives them (8-bit as
// b * 256, as our reader reads it), everything else floats on the 16-bit
// scale (sound/Sound.h). A decoder that stops before the frames the file
// declares leaves a notice ("cut short after 1.2 s"); a reservation is never
// larger than the file's bytes can justify, and growth stops at maxFrames.
//
// A reader belongs to one thread; libsndfile's global error text is read
// right after a failed open, so opens must not race (the front ends load on
// one thread).
#pragma once

#include "audio/Sound.h"
#include "audio/WaveSource.h"
#include "system/FileError.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SndfileReader {
public:
    // Opens source for reading; the error when libsndfile refuses it, its
    // text saying what the file looks like (sniffed from its first bytes).
    // The source must outlive the reader.
    static Result<std::unique_ptr<SndfileReader>> Open(WaveSource& source,
                                                       const std::string& fileName);
    ~SndfileReader();
    SndfileReader(const SndfileReader&) = delete;
    SndfileReader& operator=(const SndfileReader&) = delete;

    const SoundInfo& Info() const { return m_Info; }

    // Whether the header says all a read would find: integer samples
    // stored as they are (WAV, AIFF, CAF, W64, RF64, AU), whose frames are
    // the bytes present. Compressed files and floats (which may hold a
    // sample that is no number) must be decoded to be known.
    bool HeaderTellsAll() const;
    // Why the sound is refused before anything is decoded: it declares
    // more than maxFrames frames (TooLong), or, with HeaderTellsAll, none;
    // nothing otherwise.
    std::optional<FileError> Refusal(std::int64_t maxFrames) const;
    // Decodes the channels asked for (file channel numbers, each below
    // Info().channels) into a LoadedSound with their shifts. Refuses a sound of
    // more than maxFrames frames, and one of which nothing could be decoded.
    // Without channels it decodes the file keeping nothing: the answer a
    // read would give, every channel checked, with info.frames the frames a
    // read loads. Once per reader.
    Result<LoadedSound> Read(const std::vector<std::int32_t>& channels, std::int64_t maxFrames);

private:
    struct Impl;
    explicit SndfileReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_pImpl;
    SoundInfo m_Info;
};

// What the first bytes of a file say it is ("FLAC", "Ogg Opus", "AIFF",
// "MP3", ...); empty when they say nothing known.
std::string SniffSoundKind(WaveSource& source);
