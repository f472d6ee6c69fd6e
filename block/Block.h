// Block: the one data type of the signal library.
//
// A Block is a contiguous array of doubles with a short description: its
// domain (real samples, packed complex spectrum, power spectrum), the abscissa
// of element 0 and the step between elements. Every sound, analysis frame,
// spectrum, window and mix function is a Block.
//
// Operations work in place and return the block, so that calls chain:
//     frame.RemoveMean(); Analyze(frame, false, false).Sqrt();
// Index ranges (kd, kf) are inclusive; kf = -1 stands for the last index,
// m_iSize - 1, or (m_iSize - 1) / 2 in a dmPower block.
//
// Misuse (a bad range, unequal sizes) is a programming error checked by
// BLOCK_ASSERT in every build type; callers validate user input first.
//
// Thread safety: a Block is a value; distinct blocks may be used from
// distinct threads. The scratch element for out-of-range access is per thread.
#pragma once

#include "block/BlockAssert.h"
#include "system/FileError.h"

#include <cstdint>
#include <string>

enum BlockDomain : std::uint8_t {
    dmTime = 0,  // real samples
    dmComp = 1,  // packed complex spectrum: real parts, then imaginary parts
    dmPower = 2, // power values in the first half, zeros in the second
};

// Largest and smallest value of a range, with the first index of each.
struct Extremes {
    double dMax;
    double dMin;
    std::int32_t iMax;
    std::int32_t iMin;
};

// Returns the exponent M of the power of two N; N must be one.
std::int32_t Log2(std::int32_t N);

class Canvas;
struct CanvasRect;

class Block {
public:
    // Called by Convolve every so often; false asks it to stop.
    using GoOnFunc = bool (*)(void* pUser);

    Block();
    explicit Block(std::int32_t n);
    // n elements left unset, for a block that is about to be filled whole (a
    // result of tens of megabytes): no zeros first, and room aligned for
    // huge pages (system/HugePages.h).
    struct Unfilled {};
    Block(std::int32_t n, Unfilled);
    // Copies the elements only; the copy has the reset description.
    Block(const Block& bSrc);
    // Takes the elements and description; the source is left empty.
    Block(Block&& bSrc) noexcept;
    Block& operator=(const Block&) = delete;
    Block& operator=(Block&& bSrc) noexcept;
    virtual ~Block();

    // Sizing and description.
    // n zeroed elements and the reset description, even at the same size.
    // Throws std::bad_alloc, leaving the block as it was, when memory runs out.
    void SetSize(std::int32_t n);
    std::int32_t GetSize() const { return m_iSize; }
    double& Start() { return m_dStart; }
    double Start() const { return m_dStart; }
    double& Delta() { return m_dDelta; }
    double Delta() const { return m_dDelta; }
    BlockDomain& Domain() { return m_eDomain; }
    BlockDomain Domain() const { return m_eDomain; }
    std::uint8_t& Tag() { return m_cTag; }
    std::uint8_t Tag() const { return m_cTag; }
    const char* Unit() const { return m_szUnit; }
    const char* Label() const { return m_szLabel; }
    bool SetDoCheckRange(bool b);
    bool DoCheckRange() const { return m_bDoCheckRange; }

    // Element access, inline for the hot loops. With range checking off, an
    // index outside the block yields the scratch element, reset to 0.0 on
    // each such access.
    double& At(std::int32_t i);
    double At(std::int32_t i) const;
    // Raw elements, for loops that have checked their bounds already.
    double* Data() { return m_pData; }
    const double* Data() const { return m_pData; }

    // Ranges: resolves iKf = -1 to the last index and checks the range.
    void CheckRange(std::int32_t iKd, std::int32_t& iKf) const;
    std::int32_t LastIndex() const;

    // Bulk operations.
    Block& Fill(double dValue, std::int32_t kd = 0, std::int32_t kf = -1);
    Block& CopyRange(const Block& bSrc, std::int32_t iKd, std::int32_t iKf, std::int32_t iKn);
    Block& operator+=(const double& dValue);
    Block& operator*=(const double& dValue);

    // Element-wise with a block of the same size. *= multiplies complex
    // values when both blocks are dmComp.
    Block& operator+=(const Block& bOper);
    Block& operator-=(const Block& bOper);
    Block& operator*=(const Block& bOper);
    Block& operator/=(const Block& bOper);

    // Element functions.
    Block& Sqrt();
    Block& Abs();
    Block& ToDecibels();
    Block& FromDecibels();
    Block& Differentiate();
    Block& Integrate();
    Block& FillGaps();
    Block& FillGapsSmooth(bool bPeriodic);
    // Subtracts Mean(0, -1) from every element; when that range is constant
    // the result is exact zeros.
    Block& RemoveMean();
    Block& HannSmooth();
    Block& Clip(double dBound1, double dBound2);
    Block& MaxWith(const Block& bOper);
    Block& Convolve(Block& bKernel, GoOnFunc pfnGoOn, void* pUser, int nCalls);

    // Statistics over a range.
    Extremes FindExtremes(std::int32_t kd = 0, std::int32_t kf = -1) const;
    double Sum(std::int32_t kd = 0, std::int32_t kf = -1) const;
    double Mean(std::int32_t kd = 0, std::int32_t kf = -1) const;
    // Divides by the count less one; 0.0 for a one-element range.
    double StdDev(std::int32_t kd = 0, std::int32_t kf = -1) const;

    // Spectral operations on a dmComp block. Phases are in degrees.
    const Block& ToPolar(Block& bMag, Block& bPhase) const;
    Block& FromPolar(const Block& bMag, const Block& bPhase);
    // Multiplies bin by bin by the complex conjugate of nt's spectrum.
    Block& MulConjugate(const Block& nt);

    // Counts elements kd..kf into the bins of bHist; returns bHist.
    Block& Histogram(Block& bHist, std::int32_t kd = 0, std::int32_t kf = -1) const;

    // Block files: a 32-byte "BLOW" header, then the elements as doubles.
    // Save replaces an existing file only by a complete new one; false
    // leaves the old file as it was. Load reads iCount elements from stored
    // element iFirst on (iCount < 0: to the end of those the file holds);
    // elements past the file's end are 0.0. False leaves the block as it
    // was: a missing, short or foreign file, a FIFO or a device (refused
    // without waiting), nothing to read, iFirst < 0.
    // SaveFile and LoadFile do the same and say why they failed.
    bool Save(const std::string& fileName) const;
    bool Load(const std::string& fileName, std::int32_t iFirst, std::int32_t iCount);
    Result<void> SaveFile(const std::string& fileName) const;
    Result<void> LoadFile(const std::string& fileName, std::int32_t iFirst, std::int32_t iCount);

    // Plot of elements kd..kf inside rect; yMin == yMax asks for an
    // automatic range. The canvas overloads use the canvas's whole area.
    // Defined with the other pictures (plot/BlockPlot.cpp, kelvane_plot).
    void DrawBlock(Canvas& canvas, const CanvasRect& rect, std::int32_t kd, std::int32_t kf,
                   double yMin, double yMax, std::int32_t nGridX, std::int32_t nGridY,
                   bool bLog) const;
    void DrawBlock(Canvas& canvas, std::int32_t kd, std::int32_t kf, double yMin, double yMax,
                   std::int32_t nGridX, std::int32_t nGridY) const;
    void DrawBlock(Canvas& canvas, double yMin, double yMax, std::int32_t nGridX,
                   std::int32_t nGridY) const;

private:
    void ResetDescription();
    // This thread's scratch element, set to 0.0.
    static double& ClearedScratch();

    std::int32_t m_iSize;
    double* m_pData;
    double m_dStart;
    double m_dDelta;
    double m_dReserved;
    BlockDomain m_eDomain;
    std::uint8_t m_cTag;
    bool m_bDoCheckRange;
    char m_szLabel[10];
    char m_szUnit[10];
};

inline double& Block::At(std::int32_t i) {
    if (i >= 0 && i < m_iSize) {
        return m_pData[i];
    }
    BLOCK_ASSERT(!m_bDoCheckRange);
    return ClearedScratch();
}

inline double Block::At(std::int32_t i) const {
    if (i >= 0 && i < m_iSize) {
        return m_pData[i];
    }
    BLOCK_ASSERT(!m_bDoCheckRange);
    return 0.0;
}
