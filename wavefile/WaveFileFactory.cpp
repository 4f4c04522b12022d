#include "wavefile/FormAiffFile.h"
#include "wavefile/IWaveFile.h"
#include "wavefile/RiffWaveFile.h"

namespace QVLib::QV {

std::unique_ptr<IWaveFile> CreateWaveFile(uint32_t kind) {
    switch (kind) {
        case 0: return std::make_unique<CRiffWaveFile>(false);
        case 1: return std::make_unique<CRiffWaveFile>(true);
        case 2: return std::make_unique<CFormAiffFile>();
        default: return nullptr;
    }
}

}  // namespace QVLib::QV
