#include "card/WaveWriter.h"

#include <string>

#include "fileaccess/PathUtils.h"
#include "wavefile/IWaveFile.h"
#include "wavefile/WaveFileInfo.h"

namespace QVLib::QV {

CWaveWriter::CWaveWriter(const CWaveFileInfo& info, bool create) : mFile(CreateWaveFile(info.kind)) {
    if (!mFile) return;
    const uint32_t mode = create ? IWaveFile::kModeWrite : IWaveFile::kModeReadWrite;
    if (!mFile->Open(info.volume, info.path, mode)) {
        // Nothing of ours is in the file: it stays as it was.
        mFile.reset();
        return;
    }
    // A failed positioning shows in the first write.
    mFile->SeekData(0);
}

CWaveWriter::~CWaveWriter() {
    if (!mFile) return;
    if (mFinished) return;
    const std::string path = mFile->GetPath();
    const FM::VolumeRef volume = mFile->GetVolume();
    // The descriptor goes before the name, so nothing writes to the file
    // after it is deleted.
    mFile->Close();
    mFile.reset();
    DeleteFileByPath(volume, path);
}

bool CWaveWriter::Close() {
    if (!mFile) return false;
    mFinished = mFile->Close();
    return mFinished;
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
