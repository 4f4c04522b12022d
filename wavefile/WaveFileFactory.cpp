/*
 * Turns a wave kind into a new, caller-owned file object; both WAV kinds share one class, told
 * apart by its flag.
 */
#include "wavefile/FormAiffFile.h"
#include "wavefile/IWaveFile.h"
#include "wavefile/RiffWaveFile.h"

namespace QVLib::QV {

std::unique_ptr<IWaveFile> CreateWaveFile(WaveKind kind) {
    switch (kind) {
    case WaveKind::Wav: return std::make_unique<CRiffWaveFile>(false);
    case WaveKind::WavBext: return std::make_unique<CRiffWaveFile>(true);
    case WaveKind::Aiff: return std::make_unique<CFormAiffFile>();
    // Unknown lands here, so callers must check for null.
    default: return nullptr;
    }
}

}  // namespace QVLib::QV
