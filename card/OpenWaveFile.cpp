// The converter core's identification of the wave file to import, and the
// segment that covers all of it.
#include <memory>

#include "card/ConverterCore.h"
#include "card/ErrorMessages.h"
#include "card/WaveFileProbe.h"

namespace QVLib::QV {

bool CConverterCore::OpenWaveFile(FM::VolumeRef fileVolume, const std::string& path) {
    wave.reset();
    auto info = std::make_unique<CWaveFileInfo>(fileVolume, path, WaveKind::Unknown);
    if (!ProbeWaveFile(*info)) {
        lastError = kErrReadWaveFile;
        return false;
    }
    wave = std::move(info);
    lastError = kErrNone;
    return true;
}

void CConverterCore::SetWholeWaveSegment() {
    // A last partial block counts as a block.
    const uint32_t blocks = wave ? uint32_t((uint64_t(wave->frameCount) + 15) / 16) : 0;
    segment = std::make_unique<BlockRange>(0, blocks);
}

}  // namespace QVLib::QV
