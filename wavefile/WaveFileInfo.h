#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/filemanager/FileManagerTypes.h"

namespace QVLib::QV {

// Kinds of wave file, numbered as the save dialog's format choice.
enum class WaveKind : uint32_t {
    Wav = 0,
    WavBext = 1,  // WAV with a broadcast-extension chunk
    Aiff = 2,
    Unknown = 3,  // not identified yet
};

// Description of the wave file of a transfer: the file an export writes or
// an import reads. The wave files read and write it; the card library's
// transfers fill it and hand it on.
class CWaveFileInfo {
public:
    CWaveFileInfo(FM::VolumeRef fileVolume, std::string filePath, WaveKind fileKind)
        : path(std::move(filePath)), volume(fileVolume), kind(fileKind) {}

    std::string path;          // colon full path of the file
    FM::VolumeRef volume = 0;  // the file's volume reference
    WaveKind kind = WaveKind::Unknown;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;     // Hz
    uint32_t frameCount = 0;     // frames (samples per channel)
    uint32_t startBlock = 0;     // export: first block of the segment on the song's time line
    uint32_t timeReference = 0;  // import: the broadcast extension's time reference, when read
};

}  // namespace QVLib::QV
