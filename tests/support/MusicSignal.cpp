/*
 * Synthesises repeatable test audio; noise is drawn once per sample, channel by channel within
 * each frame, so another loop order would change the samples even for the same seed.
 */
#include "support/MusicSignal.h"

#include <cmath>
#include <random>

namespace QVTest {

std::vector<int16_t> MusicSignal(uint16_t channels, uint32_t frames, uint32_t seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 200.0);
    std::vector<int16_t> s(size_t(channels) * frames);
    for (uint32_t f = 0; f < frames; ++f) {
        // The first loud passage is frames 24576 to 32767, where f / 8192 is 3.
        const double loud = (f / 8192) % 4 == 3 ? 3.0 : 1.0;
        for (uint16_t c = 0; c < channels; ++c) {
            const double phase = 0.7 * c + 0.3 * (seed - 1.0);
            const double v =
                loud * (6000 * std::sin(f * 0.013 + phase) + 2500 * std::sin(f * (0.31 + 0.01 * c))) + noise(random);
            s[size_t(f) * channels + c] = static_cast<int16_t>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, v))));
        }
    }
    return s;
}

}  // namespace QVTest
