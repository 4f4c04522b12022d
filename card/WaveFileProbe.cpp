/*
 * Takes the file's kind from the chunk id at its start, then opens it again through the matching
 * IWaveFile, which reads the format into info.
 */
#include "card/WaveFileProbe.h"

#include <memory>

#include "fileaccess/ByteOrderStream.h"
#include "wavefile/ChunkId.h"
#include "wavefile/IWaveFile.h"

namespace QVLib::QV {

bool ProbeWaveFile(CWaveFileInfo& info) {
    CChunkId id;
    {
        CByteOrderStream probe(CByteOrderStream::kBigEndian);
        probe.stream.Open(info.volume, info.path, CForkStream::kIn, FM::FourCharCode("BINA"), FM::FourCharCode("????"));
        if (!probe.Good()) return false;
        const bool read = id.Read(probe);
        probe.stream.Close();
        if (!read) return false;
    }
    if (id == kRiffId)
        info.kind = WaveKind::Wav;
    else if (id == kFormId)
        info.kind = WaveKind::Aiff;
    else
        return false;
    // info.kind picks the class, so it is set first; it stays set even when the open or the format
    // fails.
    std::unique_ptr<IWaveFile> file = CreateWaveFile(info.kind);
    return file && file->Open(info.volume, info.path, IWaveFile::kModeRead) && file->ReadFormat(info);
}

}  // namespace QVLib::QV
