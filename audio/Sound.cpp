#include "audio/Sound.h"

#include "block/BlockAssert.h"
#include "system/Clones.h"
#include "system/HugePages.h"
#include "system/Parallel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Float samples are summed in pieces of this many, the pieces' sums added
// in order: the same number however the pieces are shared out.
constexpr std::int32_t kSumPiece = 1 << 16;
// Samples per thread at least: a thread sums them in about 0.1 ms.
constexpr std::int64_t kSumGrain = std::int64_t{1} << 19;

std::size_t SampleBytes(SampleType type) {
    return type == SampleType::Int16 ? sizeof(std::int16_t) : sizeof(float);
}

std::string ChannelWords(std::int32_t channels) {
    switch (channels) {
    case 1:
        return "mono";
    case 2:
        return "stereo";
    default:
        return std::to_string(channels) + "-channel";
    }
}

} // namespace

std::string SoundInfo::Describe() const {
    std::string what = ChannelWords(channels) + " ";
    // rfind with position 0 tests for a prefix. PCM at 16 bits gives "stereo 16-bit WAV", while
    // IMA ADPCM is named instead of sized: "mono IMA ADPCM WAV".
    const bool sized = encoding.rfind("PCM", 0) == 0 || encoding.rfind("float", 0) == 0 ||
                       encoding == "FLAC" || encoding == "ALAC";
    if (sized && bits > 0) {
        what += std::to_string(bits) + "-bit " + (encoding.rfind("float", 0) == 0 ? "float " : "");
    } else if (container != "MP3" && container != "Ogg" && !encoding.empty()) {
        what += encoding + " ";
    }
    if (container == "Ogg") {
        return what + "Ogg " + (encoding.empty() ? std::string("file") : encoding);
    }
    return what + container;
}

std::string WithArticle(const std::string& words) {
    // Only the first word decides, cut at a space or hyphen: "8-bit" gives "an", and "11-channel"
    // matches 11. MP and RF are spoken as letters that begin with a vowel sound.
    const std::string first = words.substr(0, words.find_first_of(" -"));
    const bool vowelSound = (!first.empty() && std::strchr("AEIOUaeiou8", first[0]) != nullptr) ||
                            first == "11" || first == "18" || first.rfind("MP", 0) == 0 ||
                            first.rfind("RF", 0) == 0;
    return (vowelSound ? "an " : "a ") + words;
}

void SoundChannel::Free::operator()(void* p) const {
    std::free(p);
}

SoundChannel::SoundChannel(SampleType type, std::int32_t length)
    : m_Type(type), m_iLength(std::max(length, 0)) {
    BLOCK_ASSERT(type != SampleType::Double);
    const std::size_t bytes = std::max<std::size_t>(1, SampleBytes(type) * m_iLength);
    m_Data.reset(AllocateForHugePages(bytes));
    if (!m_Data) {
        throw std::bad_alloc();
    }
}

void SoundChannel::Resize(std::int32_t length) {
    length = std::max(length, 0);
    const std::size_t bytes = std::max<std::size_t>(1, SampleBytes(m_Type) * length);
    // glibc grows large blocks by remapping their pages, without a copy.
    void* p = std::realloc(m_Data.get(), bytes);
    if (p == nullptr) {
        // A failed realloc leaves the old block intact. When shrinking, that block is large
        // enough, so only the length changes.
        if (length > m_iLength) {
            throw std::bad_alloc();
        }
    } else {
        // realloc has already dealt with the old block; without release, reset would free it a
        // second time.
        static_cast<void>(m_Data.release());
        m_Data.reset(p);
    }
    m_iLength = length;
}

namespace {

// Pieces of at most 65536 16-bit samples, whose sums fit 32 bits: summed
// in 32-bit lanes, twice as many to a vector as 64-bit ones.
constexpr std::int64_t kSumPiece16 = 65536;

KELVANE_CLONES std::int32_t SumPiece(const std::int16_t* samples, std::int32_t n) {
    std::int32_t sum = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        sum += samples[i];
    }
    return sum;
}

} // namespace

std::int64_t SumOf(const std::int16_t* samples, std::int64_t n) {
    std::int64_t sum = 0;
    for (std::int64_t i = 0; i < n; i += kSumPiece16) {
        sum += SumPiece(samples + i, static_cast<std::int32_t>(std::min(kSumPiece16, n - i)));
    }
    return sum;
}

// The shift is the negated mean: samples 1, 2, 3 and 6 sum to 12 and give -3.
void SoundChannel::SetShiftFromSum(std::int64_t sum) {
    // The sum of 16-bit samples is an integer below 2^46, which doubles hold
    // exactly: the very mean Block::RemoveMean takes of them.
    m_dShift = m_iLength == 0 ? 0.0 : -(static_cast<double>(sum) / static_cast<double>(m_iLength));
}

void SoundChannel::ComputeShift(int threads) {
    const std::int32_t n = m_iLength;
    if (n == 0) {
        m_dShift = 0.0;
        return;
    }
    if (m_Type == SampleType::Int16) {
        const std::int16_t* s = Int16();
        // One sum per part, so ParallelParts must get the same count, threads and grain as
        // ParallelFor. Integer addition is exact, so the split cannot alter the total.
        std::vector<std::int64_t> sums(
            static_cast<std::size_t>(ParallelParts(n, threads, kSumGrain)));
        ParallelFor(
            n, threads,
            [&](int part, std::int64_t first, std::int64_t last) {
                sums[static_cast<std::size_t>(part)] = SumOf(s + first, last - first);
            },
            kSumGrain);
        std::int64_t sum = 0;
        for (const std::int64_t part : sums) {
            sum += part;
        }
        SetShiftFromSum(sum);
        return;
    }
    // Each piece of kSumPiece floats summed alone, the pieces added in order.
    const float* s = Float32();
    const std::int64_t pieces = (n + kSumPiece - 1) / kSumPiece;
    std::vector<double> sums(static_cast<std::size_t>(pieces));
    // Threads share out whole pieces, at least 2^19 / 2^16 = 8 each, and write only the entries of
    // their own.
    ParallelFor(
        pieces, threads,
        [&](int, std::int64_t first, std::int64_t last) {
            for (std::int64_t p = first; p < last; ++p) {
                const std::int64_t end = std::min<std::int64_t>(n, (p + 1) * kSumPiece);
                double piece = 0.0;
                for (std::int64_t i = p * kSumPiece; i < end; ++i) {
                    piece += s[i];
                }
                sums[static_cast<std::size_t>(p)] = piece;
            }
        },
        kSumGrain / kSumPiece);
    // Added on one thread by piece number, because rounding makes a floating-point sum depend on
    // its order.
    double sum = 0.0;
    for (const double piece : sums) {
        sum += piece;
    }
    m_dShift = -(sum / static_cast<double>(n));
}
