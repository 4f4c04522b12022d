#include "card/WaveWriter.h"

#include <string>

#include "wavefile/WaveFileInfo.h"
#include "fileaccess/PathUtils.h"
#include "wavefile/IWaveFile.h"

namespace QVLib::QV {

CWaveWriter::CWaveWriter(const CWaveFileInfo& info, bool create) : file(CreateWaveFile(info.kind)) {
    if (!file) return;
    const uint32_t mode = create ? IWaveFile::kModeWrite : IWaveFile::kModeReadWrite;
    if (!file->Open(info.volume, info.path, mode)) {
        // Nothing of ours is in the file: it stays as it was.
        file.reset();
        return;
    }
    // A failed positioning shows in the first write.
    file->SeekData(0);
}

CWaveWriter::~CWaveWriter() {
    if (!file) return;
    if (finished) return;
    const std::string path = file->GetPath();
    const FM::VolumeRef volume = file->GetVolume();
    // The descriptor goes before the name, so nothing writes to the file
    // after it is deleted.
    file->Close();
    file.reset();
    DeleteFileByPath(volume, path);
}

bool CWaveWriter::Close() {
    if (!file) return false;
    finished = file->Close();
    return finished;
}

bool WriteWaveHeader(const CWaveFileInfo& info, bool create) {
    std::unique_ptr<IWaveFile> file = CreateWaveFile(info.kind);
    if (!file) return false;
    const uint32_t mode = create ? IWaveFile::kModeWrite : IWaveFile::kModeReadWrite;
    const bool opened = file->Open(info.volume, info.path, mode);
    // The header counts only once it has reached the disk.
    bool written = opened && file->WriteFormat(info);
    written = file->Close() && written;
    file.reset();
    if (written) return true;
    DeleteFileByPath(info.volume, info.path);
    return false;
}

}  // namespace QVLib::QV
