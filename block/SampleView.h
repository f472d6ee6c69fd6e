// SampleView: one channel of a sound as the morph reads it, without copying
// it into doubles first.
//
// A sound keeps its samples in its file's precision: 16-bit integers for 8-
// and 16-bit files, 32-bit floats for everything else (24-bit values and
// float files fit them exactly), all on the scale of 16-bit samples (full
// scale 32768); a Block holds doubles. The view says which, and the shift
// that is added to every value where a frame is taken (minus the sound's
// mean, so the morph sees the sound with its mean removed). Value i is
// double(data[i]) + shift: for a sound loaded into a Block with its mean
// removed the very same double, so both give identical results.
//
// A view does not own its samples; they must outlive it and not change
// while it is read. Reading is const and safe from any number of threads.
#pragma once

#include <cstdint>

class Block;

enum class SampleType : std::uint8_t { Double, Int16, Float32 };

struct SampleView {
    SampleType type = SampleType::Double;
    const void* data = nullptr;
    std::int32_t length = 0;
    double shift = 0.0;

    // The elements of a Block as they are.
    static SampleView Of(const Block& block);

    // Values first .. first + n - 1 into out (n doubles). The range must lie
    // inside the view.
    void Take(std::int32_t first, std::int32_t n, double* out) const;
    // The values of a Double view with shift 0 can be read in place.
    bool InPlace() const { return type == SampleType::Double && shift == 0.0; }
    // For such a view the pointer to value first, else null: they must be
    // taken.
    const double* Direct(std::int32_t first) const;
};
