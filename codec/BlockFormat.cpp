/*
 * Builds the message and throws for a refused width, keeping string work out of the header's
 * inline check.
 */
#include "codec/BlockFormat.h"

#include <stdexcept>
#include <string>

namespace QVLib::QV::BlockFormat {

void ThrowNotCompressedBits(uint32_t bits) {
    throw std::invalid_argument("block codec: " + std::to_string(bits) + " bits per sample is not a compressed width");
}

}  // namespace QVLib::QV::BlockFormat
