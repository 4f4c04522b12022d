/*
 * Decides whether a volume holds a recorder card and turns the verdict into an error code.
 * CheckCard opens a disk-information file for reading, compares its signature, then reopens the
 * same file for writing to learn whether the card can be changed. It returns the verdict without
 * touching lastError; callers pass it through CardCheckError.
 */
#include "card/ConverterCore.h"

#include <cstring>

#include "card/CardFormat.h"
#include "fileaccess/ForkStream.h"

namespace QVLib::QV {

namespace {
constexpr uint32_t kReadMode = CForkStream::kIn | CForkStream::kBinary;
constexpr uint32_t kReadWriteMode = CForkStream::kIn | CForkStream::kOut | CForkStream::kBinary;
}  // namespace

CConverterCore::CConverterCore() = default;

CConverterCore::~CConverterCore() {
    songList.reset();
    song.reset();
    wave.reset();
    segment.reset();
    partnerSegments.clear();
    segments.clear();
}

ErrorCode CardCheckError(CardCheck result) {
    switch (result) {
    case CardCheck::Card: return kErrNone;
    case CardCheck::NoCard: return kErrNotCard;
    case CardCheck::NotWritable: return kErrCantWriteCard;
    }
    // Reached only by a value outside the enumerators, such as 2, which counts as no card.
    return kErrNotCard;
}

CardCheck CConverterCore::CheckCard(FM::VolumeRef cardVolume, const std::string& dataFolder) {
    CForkStream stream;
    const std::string base = ":" + dataFolder + ":";
    std::string path = base + kDiskInfo2FileName;
    stream.Open(cardVolume, path, kReadMode, kCardFileType, kCardCreator);
    if (!stream.Good()) {
        // The second name is tried only when the first cannot be opened.
        stream.Close();
        stream.Clear();
        path = base + kDiskInfoFileName;
        if (stream.Open(cardVolume, path, kReadMode, kCardFileType, kCardCreator) != CForkStream::kOpened)
            return CardCheck::NoCard;
    }
    char signature[sizeof kCardSignature] = {};
    stream.SeekRead(0, 0);
    stream.Read(signature, sizeof signature);
    // The signature has no terminator, so exactly its 8 bytes are compared; a failed read also
    // means no card.
    if (!stream.Good() || std::memcmp(signature, kCardSignature, sizeof kCardSignature) != 0) {
        stream.Close();
        return CardCheck::NoCard;
    }
    // Set before the write test, so a read-only card has formatCode 0 too.
    formatCode = 0;
    stream.Close();

    // Opening for writing changes nothing: no trunc, and nothing is written.
    stream.Open(cardVolume, path, kReadWriteMode, kCardFileType, kCardCreator);
    // path still names whichever file carried the signature.
    const CardCheck result = stream.Good() ? CardCheck::Card : CardCheck::NotWritable;
    stream.Close();
    return result;
}

}  // namespace QVLib::QV
