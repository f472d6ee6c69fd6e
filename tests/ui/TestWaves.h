// WAV files for the UI tests, written with the program's own writer into a
// folder that the test owns.
#pragma once

#include "audio/WaveWriter.h"

#include <QFile>
#include <QString>

#include <cmath>
#include <cstdint>
#include <vector>

// A mono 16-bit file of count samples: a sine of the given period in samples.
inline bool WriteSineWave(const QString& fileName, std::int32_t count, std::int32_t rate,
                          double period = 50.0, double amplitude = 12000.0) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        samples[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>(amplitude * std::sin(2.0 * M_PI * i / period));
    }
    return WriteWave(QFile::encodeName(fileName).toStdString(), samples.data(), count, 1, rate);
}

// A stereo 16-bit file: left channel all `left`, right channel a sine.
inline bool WriteStereoWave(const QString& fileName, std::int32_t frames, std::int32_t rate) {
    std::vector<std::int16_t> samples(2 * static_cast<std::size_t>(frames));
    for (std::int32_t i = 0; i < frames; ++i) {
        samples[2 * static_cast<std::size_t>(i)] = 0;
        samples[2 * static_cast<std::size_t>(i) + 1] =
            static_cast<std::int16_t>(10000.0 * std::sin(2.0 * M_PI * i / 40.0));
    }
    return WriteWave(QFile::encodeName(fileName).toStdString(), samples.data(), 2 * frames, 2,
                     rate);
}
