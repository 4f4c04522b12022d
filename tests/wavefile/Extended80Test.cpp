/*
 * Tests the conversion between long double and the 10-byte big-endian extended format in which
 * AIFF stores its sample rate. Known byte patterns are checked in both directions, then the
 * special values, then round trips. The last test covers the next step, in which RateToHz turns
 * the number read into a whole rate or into 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "wavefile/Extended80.h"
#include "wavefile/FormAiffFile.h"

namespace {

using Ten = std::vector<uint8_t>;

Ten ToExt(long double v) {
    Ten out(10);
    QVLib::LongDoubleToExtended80(v, out.data());
    return out;
}

struct KnownCase {
    long double value;
    Ten bytes;
};

TEST(Extended80, KnownAnswersBothWays) {
    // The first two bytes are the sign and an exponent biased by 0x3FFF, the other eight the
    // mantissa with its leading 1 written out. For 48000 the exponent is 0x400E - 0x3FFF = 15, and
    // the top mantissa bits 0xBB80 are 48000 itself.
    const std::vector<KnownCase> cases = {
        {48000.0L, {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}},
        {44100.0L, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
        {32000.0L, {0x40, 0x0D, 0xFA, 0x00, 0, 0, 0, 0, 0, 0}},
        {-1.5L, {0xBF, 0xFF, 0xC0, 0x00, 0, 0, 0, 0, 0, 0}},
        {1.0L, {0x3F, 0xFF, 0x80, 0x00, 0, 0, 0, 0, 0, 0}},
        {0.0L, Ten(10, 0)},
        // The low mantissa word carries the bits a double holds past 32.
        {4294967297.0L, {0x40, 0x1F, 0x80, 0, 0, 0, 0x80, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(double(c.value));
        EXPECT_EQ(ToExt(c.value), c.bytes);
        EXPECT_EQ(QVLib::Extended80ToLongDouble(c.bytes.data()), c.value);
    }
}

TEST(Extended80, SpecialValues) {
    // The two directions differ: writing drops the sign of a negative zero, reading keeps it.
    EXPECT_EQ(ToExt(-0.0L), Ten(10, 0));
    const Ten inf = {0x7F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ToExt(std::numeric_limits<long double>::infinity()), inf);
    EXPECT_EQ(ToExt(std::numeric_limits<long double>::quiet_NaN()), inf);
    EXPECT_EQ(ToExt(-std::numeric_limits<long double>::infinity())[0], 0xFF);

    // Exponent 0x7FFF reads as infinity whatever the mantissa (NaN too).
    const Ten nan = {0x7F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_TRUE(std::isinf(QVLib::Extended80ToLongDouble(nan.data())));
    const Ten negZero = {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const long double z = QVLib::Extended80ToLongDouble(negZero.data());
    EXPECT_EQ(z, 0.0L);
    EXPECT_TRUE(std::signbit(z));
    // Far beyond the double range: infinity, not undefined behaviour.
    const Ten huge = {0x7F, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::isinf(QVLib::Extended80ToLongDouble(huge.data())));
}

TEST(Extended80, RoundTripOfDoubles) {
    for (double v :
         {1.0, 3.0, 8000.0, 11025.0, 22050.0, 44100.9, 96000.0, 192000.0, 1e-300, 1.7e308, 0.125, 123456.789}) {
        SCOPED_TRACE(v);
        const Ten e = ToExt(v);
        // Equality can be exact, as the 53 significant bits of a double fit into the 64-bit
        // mantissa.
        EXPECT_EQ(QVLib::Extended80ToLongDouble(e.data()), (long double)v);
        EXPECT_EQ(QVLib::Extended80ToLongDouble(ToExt(-v).data()), -(long double)v);
    }
}

TEST(Extended80, RateToHzRefusesWhatHasNoWholeRate) {
    using QVLib::QV::CFormAiffFile;
    const long double inf = std::numeric_limits<long double>::infinity();
    // The fraction is cut off, not rounded, so 0.999 gives 0 and 4294967295.5 still fits into 32
    // bits. 0 stands for no usable rate.
    const std::vector<std::pair<long double, uint32_t>> cases = {
        {44100.9L, 44100},
        {48000.0L, 48000},
        {1.0L, 1},
        {0.999L, 0},
        {0.0L, 0},
        {-44100.0L, 0},
        {inf, 0},
        {-inf, 0},
        {std::numeric_limits<long double>::quiet_NaN(), 0},
        {4294967295.5L, 4294967295u},
        {4294967296.0L, 0},
        {1e30L, 0},
    };
    for (const auto& [rate, hz] : cases) {
        SCOPED_TRACE(double(rate));
        EXPECT_EQ(CFormAiffFile::RateToHz(rate), hz);
    }
}

}  // namespace
