#pragma once

// The 80-bit IEEE 754 extended float in which AIFF stores its sample rate:
// sign and 15-bit exponent biased by 16383, then a 64-bit mantissa with an
// explicit integer bit, all big-endian.

#include <cstdint>

namespace QVLib {

// Values beyond the format, infinities and NaN become infinity.
void LongDoubleToExtended80(long double value, uint8_t out[10]);
// NaN encodings read as infinity.
long double Extended80ToLongDouble(const uint8_t in[10]);

}  // namespace QVLib
