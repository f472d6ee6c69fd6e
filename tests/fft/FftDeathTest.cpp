// Sizes the transform cannot take, a work space too small for a plan and
// mismatched conjugate products are programming errors: the report names the condition and the
// program ends.
#include "fft/BLOFFT.h"
#include "fft/RealFFT.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Report(const std::string& conditionRegex) {
    return "Assertion failed: " + conditionRegex + ", file [^,]*, line [0-9]+";
}

class FftDeath : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// N = 1 has no half-length transform: N / 2 = 0 is no power of two either.
TEST_F(FftDeath, SizeThatIsNoPowerOfTwo) {
    const std::string msg = Report(R"(\(1 << M\) == N)");
    for (std::int32_t n : {0, 1, 3, 48, 1000, 65535}) {
        Block b(n);
        EXPECT_DEATH(ForwardFFT(b), msg) << "N = " << n;
        EXPECT_DEATH(InverseFFT(b), msg) << "N = " << n;
    }
}

TEST_F(FftDeath, PlanOfAnUnfitSizeOrWithTooSmallAWorkSpace) {
    for (std::int32_t n : {0, 1, 3, 48}) {
        EXPECT_DEATH(RealFFT{n}, Report(R"(n >= 2 && \(n & \(n - 1\)\) == 0)")) << "N = " << n;
    }
    const RealFFT fft(64);
    FFTWork work(32);
    double data[64] = {};
    EXPECT_DEATH(fft.Forward(data, work), Report(R"(work\.MaxSize\(\) >= m_iSize)"));
    EXPECT_DEATH(fft.Inverse(data, work), Report(R"(work\.MaxSize\(\) >= m_iSize)"));
}

TEST_F(FftDeath, MulConjugateOfUnequalSizes) {
    const std::string msg = Report(R"(nt\.GetSize\(\) == m_iSize)");
    Block a(8), b(4);
    EXPECT_DEATH(a.MulConjugate(b), msg);
    EXPECT_DEATH(b.MulConjugate(a), msg);
}

} // namespace
