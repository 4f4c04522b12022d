#pragma once

#include <cstdint>
#include <vector>

namespace QVTest {

// Music-like material: two sines, a little noise and a loud passage every
// fourth 8192 frames, so that the block encoder visits most of its modes and
// shifts as it does on recordings. Interleaved by frame; each channel and
// each seed gives other samples.
std::vector<int16_t> MusicSignal(uint16_t channels, uint32_t frames, uint32_t seed = 1);

}  // namespace QVTest
