/*
 * Converts between long double and the ten stored bytes, handling the mantissa as two 32-bit
 * halves. Writing goes through a double, so it keeps no more than a double's precision.
 */
#include "wavefile/Extended80.h"

#include <cmath>

namespace QVLib {

namespace {
void PutBE(uint8_t* out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = uint8_t(value & 0xFF);
        value >>= 8;
    }
}

uint64_t GetBE(const uint8_t* in, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | in[i];
    return value;
}
}  // namespace

void LongDoubleToExtended80(long double value, uint8_t out[10]) {
    uint32_t sign = 0;
    if (value < 0) {
        sign = 0x8000;
        value = -value;
    }
    uint32_t exponent = 0;
    uint64_t high = 0, low = 0;
    if (value != 0) {
        int e = 0;
        const double f = std::frexp(double(value), &e);
        // frexp hands back infinity and NaN unchanged, and neither is below 1, so both get the top
        // exponent with a zero mantissa.
        if (!(f < 1) || e > 16384) {
            exponent = sign | 0x7FFF;
        } else {
            // frexp gives a fraction from 0.5 up to 1 where the format wants 1 up to 2, hence
            // 16382 instead of 16383. For 44100, e is 16, the field 16398 and high 0xAC440000.
            exponent = sign | uint32_t(e + 16382);
            const double scaled = std::ldexp(f, 32);
            const double h = std::floor(scaled);
            high = uint64_t(h);
            low = uint64_t(std::floor(std::ldexp(scaled - h, 32)));
        }
    }
    PutBE(out, exponent, 2);
    PutBE(out + 2, high, 4);
    PutBE(out + 6, low, 4);
}

long double Extended80ToLongDouble(const uint8_t in[10]) {
    const bool negative = (in[0] & 0x80) != 0;
    const int exponent = int(GetBE(in, 2) & 0x7FFF);
    const uint64_t high = GetBE(in + 2, 4);
    const uint64_t low = GetBE(in + 6, 4);
    long double value;
    if (exponent == 0 && high == 0 && low == 0) {
        value = 0.0L;
    } else if (exponent == 0x7FFF) {
        value = HUGE_VALL;
    } else {
        // Each term in double precision, as the format's readers always did;
        // a term out of the double range becomes infinity or zero.
        const double h = std::ldexp(double(high), exponent - 16383 - 31);
        // The lowest bit of low lies 63 places below the integer bit, that of high 31 places.
        const double l = std::ldexp(double(low), exponent - 16383 - 63);
        value = (long double)h + (long double)l;
    }
    return negative ? -value : value;
}

}  // namespace QVLib
