#include "card/SongListScan.h"

#include "fileaccess/FolderIterator.h"
#include "fileaccess/PathUtils.h"

namespace QVLib::QV {

namespace {

constexpr size_t kSongFolderNameLength = 12;
constexpr int32_t kSongNumberDigits = 4;

bool OpenForReading(CByteOrderStream& stream, FM::VolumeRef volume, const std::string& path) {
    if (stream.stream.IsOpen()) stream.stream.Close();
    stream.stream.Clear();
    stream.stream.Open(volume, path, CForkStream::kIn | CForkStream::kBinary, kCardFileType, kCardCreator);
    return stream.stream.Good();
}

// The song number of a listed name, or false when the name is no song folder.
bool SongNumberOf(const CSongFolderName& names, const std::string& name, uint16_t& number) {
    if (name.size() < kSongFolderNameLength) return false;
    // A ':' would lead the paths built from the name out of its folder; the
    // volume never lists one, but the name is the card's, not ours.
    if (name.find(':') != std::string::npos) return false;
    if (CompareNoCase(std::string_view(name).substr(name.size() - 4), names.suffix) != 0) return false;
    uint32_t value = 0;
    if (!ParseDigits(std::string_view(name).substr(names.prefix.size()), value, kSongNumberDigits)) return false;
    number = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

bool ReadSongList(const CSongFolderName& names, FM::VolumeRef volume, const std::string& dataFolder, SongList& list) {
    list.clear();
    const std::string base = ":" + dataFolder + ":";

    CFolderIterator it;
    if (!it.Open(volume, base + names.prefix, true, true)) return false;

    CByteOrderStream info(CByteOrderStream::kBigEndian);
    CByteOrderStream parameters(CByteOrderStream::kBigEndian);
    do {
        const std::string entry = it.currentName;
        uint16_t number = 0;
        if (!SongNumberOf(names, entry, number)) continue;

        // The files are reached through the folder's name as listed, so a
        // card written in lower case reads on a case-sensitive host too.
        const std::string folder = base + entry + ":";
        bool opened = OpenForReading(info, volume, folder + kSongInfo2FileName);
        const bool hasParameterFile = OpenForReading(parameters, volume, folder + kSongParamFileName);
        if (parameters.stream.IsOpen()) parameters.stream.Close();
        if (!opened) opened = OpenForReading(info, volume, folder + kSongInfoFileName);
        if (!opened) {
            if (info.stream.IsOpen()) info.stream.Close();
            continue;
        }

        SongInfo record;
        const bool read = ReadSongInfo(record, info, hasParameterFile);
        info.stream.Close();
        if (!read) {
            // One unreadable song fails the whole list.
            list.clear();
            return false;
        }
        record.songNumber = number;
        list[number] = record;
        if (list.size() >= kMaxSongs) return true;
    } while (it.Next());
    return true;
}

}  // namespace QVLib::QV
