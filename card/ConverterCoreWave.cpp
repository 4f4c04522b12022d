// The converter core's identification of the wave file to import, and the
// segment that covers all of it.

#include "card/ConverterCore.h"
#include "card/ErrorMessages.h"
#include "card/WaveFileProbe.h"
#include "fileaccess/ByteOrderStream.h"
#include "wavefile/ChunkId.h"
#include "wavefile/IWaveFile.h"

namespace QVLib::QV {

// Fills info.kind from the file's first chunk ID, not from its name, then lets the reader for that
// kind fill in the format. The inner block ends the probe's use of the file before the reader
// opens the same path.
bool ProbeWaveFile(CWaveFileInfo& info) {
    CChunkId id;
    {
        CByteOrderStream probe(CByteOrderStream::kBigEndian);
        probe.stream.Open(info.volume, info.path, CForkStream::kIn, FM::FourCharCode("BINA"),
                          FM::FourCharCode("????"));
        if (!probe.Good()) return false;
        const bool read = id.Read(probe);
        probe.stream.Close();
        if (!read) return false;
    }
    if (id == kRiffId) info.kind = WaveKind::Wav;
    else if (id == kFormId) info.kind = WaveKind::Aiff;
    else return false;
    std::unique_ptr<IWaveFile> file = CreateWaveFile(info.kind);
    return file && file->Open(info.volume, info.path, IWaveFile::kModeRead) && file->ReadFormat(info);
}

// The old wave is dropped first, so after a failure wave is null; a half-filled description never
// reaches it.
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
    // 44100 frames give 44115 / 16 = 2757 blocks, the last holding 4 frames. Adding in 64 bits
    // keeps a count near 4294967295 from wrapping. Without a wave the range is 0 to 0.
    segment = std::make_unique<BlockRange>(0, blocks);
}

}  // namespace QVLib::QV
