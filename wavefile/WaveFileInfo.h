#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace QVLib::QV {

// Kinds of wave file.
constexpr uint32_t kWaveKindWav = 0;
constexpr uint32_t kWaveKindWavBext = 1;  // WAV with a broadcast-extension chunk
constexpr uint32_t kWaveKindAiff = 2;
constexpr uint32_t kWaveKindUnknown = 3;  // not identified yet

// Description of the wave file of a transfer: the file an export writes or
// an import reads. The wave files read and write it; the card library's
// transfers fill it and hand it on.
class CWaveFileInfo {
public:
    CWaveFileInfo(int16_t volume_, std::string path_, uint32_t kind_)
        : path(std::move(path_)), volume(volume_), kind(kind_) {}

    std::string path;           // colon full path of the file
    int32_t volume = 0;         // the file's volume reference
    uint32_t kind = kWaveKindUnknown;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;    // Hz
    uint32_t frameCount = 0;    // frames (samples per channel)
    uint32_t startBlock = 0;    // export: first block of the segment on the song's time line
    uint32_t timeReference = 0; // import: the broadcast extension's time reference, when read
};

}  // namespace QVLib::QV
