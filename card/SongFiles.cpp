#include "card/SongFiles.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "card/TakeEventTable.h"
#include "fileaccess/PathUtils.h"

namespace QVLib::QV {

const std::array<const char*, kModelRows> gModelNames = {
    "QV-110", "QV-220", "QV-330", "QV-440", "QV-550", "POCKETQV", "QV-66", " ",
};

namespace {

constexpr size_t kModelNameBytes = 16;
constexpr size_t kMatchedChars = 15;

uint8_t MatchModel(const std::array<char, kModelNameBytes>& modelName) {
    for (uint8_t row = 0; row < kModelRows; ++row) {
        const size_t length = std::strlen(gModelNames[row]);
        if (length >= kMatchedChars) continue;
        if (std::memcmp(modelName.data(), gModelNames[row], length) == 0) return row;
    }
    return kUnknownModel;
}

void SetModelName(std::array<char, kModelNameBytes>& modelName, const char (&text)[kMatchedChars + 1]) {
    std::memcpy(modelName.data(), text, kMatchedChars);
    modelName[kMatchedChars] = 0;
}

// Opens one file of a song's folder. The file must already exist, whatever
// the mode: the recorder's files are never created here, since an empty
// song-information or take-event file would leave the song unreadable.
bool OpenSongFile(CByteOrderStream& stream, FM::VolumeRef volume, const std::string& dataFolder,
                  const std::string& pattern, const std::string& name, uint16_t songNumber, uint32_t openMode,
                  std::string& path) {
    path = ":" + dataFolder + ":" + MakeSongFolderName(pattern, songNumber) + ":" + name;
    if (stream.stream.IsOpen()) stream.stream.Close();
    stream.stream.Clear();
    if (pattern.empty() || name.empty()) return false;
    FM::FSSpec spec;
    if (MakeFSSpecFromPath(volume, path, spec) != FM::noErr) return false;
    stream.stream.Open(volume, path, openMode | CForkStream::kBinary, kCardFileType, kCardCreator);
    return stream.stream.Good();
}

}  // namespace

std::string MakeSongFolderName(const std::string& pattern, uint16_t songNumber) {
    if (pattern.size() < 8) return {};
    std::string digits = std::to_string(songNumber);
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    std::string folder = pattern;
    folder.replace(4, 4, digits);
    return folder;
}

CSongFolderName::CSongFolderName(uint32_t formatCode) {
    if (formatCode == 0) {
        prefix = "SONG";
        suffix = ".QV0";
    }
}

CSongInfoFile::CSongInfoFile(uint32_t formatCode, int32_t modelIndex) {
    if (formatCode != 0) return;
    folderPattern = kSongFolderPattern;
    if (modelIndex == 0)
        name = kSongInfoFileName;
    else if (modelIndex >= 1 && modelIndex <= 6)
        name = kSongInfo2FileName;
}

bool CSongInfoFile::Open(FM::VolumeRef volumeRef, const std::string& dataFolder, uint16_t songNumber,
                         uint32_t openMode) {
    volume = volumeRef;
    return OpenSongFile(stream, volumeRef, dataFolder, folderPattern, name, songNumber, openMode, path);
}

bool CSongInfoFile::ClearFlagByte(const CTakeEventTable& table) { return ClearSongInfoFlagByte(table.record, stream); }

CTakeEventFile::CTakeEventFile(uint32_t formatCode) {
    if (formatCode != 0) return;
    folderPattern = kSongFolderPattern;
    name = kTakeEventFileName;
}

bool CTakeEventFile::Open(FM::VolumeRef volumeRef, const std::string& dataFolder, uint16_t songNumber,
                          uint32_t openMode) {
    volume = volumeRef;
    return OpenSongFile(stream, volumeRef, dataFolder, folderPattern, name, songNumber, openMode, path);
}

bool ReadSongInfo(SongInfo& record, CByteOrderStream& stream, bool hasParameterFile) {
    using namespace SongInfoLayout;
    CForkStream& s = stream.stream;
    // Every field is read even after a failure, so the record is always
    // filled as far as the file goes; the result tells whether all of it was
    // there.
    bool ok = true;
    auto readAt = [&](int64_t offset, void* into, int64_t count) {
        s.SeekRead(offset, 0);
        ok = ok && s.Good();
        s.Read(into, count);
        ok = ok && s.Good();
    };

    readAt(kModelName, record.modelName.data(), kModelNameBytes);
    record.modelName[kMatchedChars] = 0;
    record.modelIndex = MatchModel(record.modelName);

    if (record.modelIndex == 2) {
        if (hasParameterFile) {
            record.modelIndex = 5;
            SetModelName(record.modelName, kPocketQVModelName);
        } else {
            char signature[sizeof kSongInfo2Signature - 1] = {};
            readAt(kSignature, signature, sizeof signature);
            if (std::memcmp(signature, kSongInfo2Signature, sizeof signature) == 0) {
                record.modelIndex = 3;
                SetModelName(record.modelName, kQV440ModelName);
            }
        }
    }

    readAt(kSongName, record.name.data(), static_cast<int64_t>(record.name.size()));

    if (record.modelIndex == kUnknownModel) {
        // No defined place holds this song's codes: mark them invalid rather
        // than leave whatever the record held, so that nothing converts it.
        record.rateCode = kInvalidCode;
        record.modeCode = kInvalidCode;
        record.trackCount = 0;
        record.vtrackCount = 0;
        return ok;
    }
    readAt(record.modelIndex == 0 ? kRateCode0 : kRateCode, &record.rateCode, 1);
    stream.ReadScalar(&record.modeCode, 1);
    ok = ok && s.Good();
    record.trackCount = record.modelIndex == 0 ? 4 : 8;
    record.vtrackCount = 8;
    return ok;
}

bool ClearSongInfoFlagByte(const SongInfo& record, CByteOrderStream& stream) {
    if (record.modelIndex > 6) return false;
    const int64_t offset = record.modelIndex == 0 ? SongInfoLayout::kFlagByte0 : SongInfoLayout::kFlagByte;
    CForkStream& s = stream.stream;
    // A file that ends before its flag byte (cards hold 98-byte ones) grows
    // to hold it, zeros in between. The zeros go into the window with the
    // flag byte rather than by seeking past the end, so the file grows in
    // one write: a process killed meanwhile leaves the old file or the new.
    const int64_t end = s.Size();
    s.SeekWrite(std::min(end, offset), 0);
    if (!s.Good()) return false;
    if (end < offset) {
        const std::vector<uint8_t> zeros(size_t(offset - end), 0);
        s.Write(zeros.data(), int64_t(zeros.size()));
        if (!s.Good()) return false;
    }
    const uint8_t zero = 0;
    stream.WriteScalar(&zero, 1);
    return s.Good();
}

// Each read or write clears the stream's state, so the outcome of every
// field is kept, not only the last one's.
bool ReadEntryRecord(EntryRecord& record, CByteOrderStream& stream) {
    bool ok = true;
    for (auto& n : record.numbers) ok = stream.ReadScalar(&n, 2).Good() && ok;
    ok = stream.stream.Read(record.bytes.data(), static_cast<int64_t>(record.bytes.size())).Good() && ok;
    ok = stream.ReadScalar(&record.byte18, 1).Good() && ok;
    ok = stream.ReadScalar(&record.byte19, 1).Good() && ok;
    return ok;
}

bool WriteEntryRecord(const EntryRecord& record, CByteOrderStream& stream) {
    bool ok = true;
    for (const auto& n : record.numbers) ok = stream.WriteScalar(&n, 2).Good() && ok;
    ok = stream.stream.Write(record.bytes.data(), static_cast<int64_t>(record.bytes.size())).Good() && ok;
    ok = stream.WriteScalar(&record.byte18, 1).Good() && ok;
    ok = stream.WriteScalar(&record.byte19, 1).Good() && ok;
    return ok;
}

}  // namespace QVLib::QV
