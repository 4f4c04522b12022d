#pragma once

#include <cstdint>
#include <memory>

#include "card/ClusterStream.h"
#include "card/TakeEventTable.h"
#include "codec/SampleBlock.h"
#include "wavefile/BlockRange.h"

namespace QVLib {
class CByteOrderStream;
}

namespace QVLib::QV {

// The fade zones of one region: a block before fadeInEnd fades in, one from
// fadeOutStart on fades out, both only inside the region. The cursor's
// current zone, as a copy that stays valid when the cursor moves on.
struct FadeZone {
    uint32_t regionStart = 0;
    uint32_t regionEnd = 0;
    uint32_t fadeInEnd = 0;
    uint32_t fadeOutStart = 0;
    uint32_t fadeLength = 0;

    // Whether a block at the position needs Apply: most blocks skip it.
    bool Touches(uint32_t position) const { return position < fadeInEnd || position >= fadeOutStart; }

    // Fades the block's 16 samples when the position lies in a zone; true
    // when they changed.
    bool Apply(uint32_t position, int16_t* samples) const;
};

// The region of a virtual track's time line around a position: either one
// take entry, {position, position + length}, or a gap between takes. Knows
// the fade zones at the ends of the current region. Regions are not clipped
// to the segment.
class CEventCursor {
public:
    CEventCursor(const CTakeEventTable* table, uint8_t virtualTrack, const BlockRange& segment);

    // Makes the region around the position current and sets its fade zone.
    void Seek(uint32_t position);

    // Fades the block's 16 samples when the position lies in the current
    // region's fade-in or fade-out zone; true when the block was changed.
    bool ApplyFade(uint32_t position, CSampleBlock& block) const;

    // The entry that forms the current region, or null in a gap.
    const TakeEntry* Entry() const;

    // True when the current region is an active take at least minRegion
    // blocks long: it plays from the take data rather than as silence.
    bool RegionPlays() const;

    FadeZone Zone() const { return {regionStart, regionEnd, fadeInEnd, fadeOutStart, fadeLength}; }

    const CTakeEventTable* song;
    uint8_t slot;
    uint32_t segmentStart;
    uint32_t segmentEnd;
    uint32_t minRegion;
    uint32_t fadeLength;
    uint32_t regionStart = 0;
    uint32_t regionEnd = 0;
    uint32_t fadeInEnd = 0;
    uint32_t fadeOutStart = 0;
    uint16_t entry = kNoEntry;

private:
    // Entries and the slot's list are reached only through these, which
    // give null for an index outside the pool or a slot outside the song.
    const TakeEntry* EntryAt(uint16_t index) const;
    const TakeListHead* List() const;
    uint16_t FindEntryAtOrBefore(const TakeListHead& list, uint32_t position) const;
};

// Delivers one virtual track over a segment, one block of 16 samples per
// call, as the recorder plays it: takes from the take data (decoded and
// faded at their ends), silence in gaps, in inactive takes and in takes
// shorter than the song's minimum.
class CTrackReader {
public:
    CTrackReader(const CTakeEventTable* song, CByteOrderStream* takeData, uint8_t slot, const BlockRange& segment);
    ~CTrackReader();
    CTrackReader(const CTrackReader&) = delete;
    CTrackReader& operator=(const CTrackReader&) = delete;

    // Fills the block (made for the song's bits per sample, kept across
    // calls: its carry runs on from block to block) with the block at
    // `position` and advances. False at the segment's end, when the block
    // does not suit the song, or when the take data cannot be opened or
    // runs out before the region ends.
    bool ReadBlock(CSampleBlock& block) {
        // Inline for the common case of a 16-bit song: a block of the
        // cluster in hand, inside a played region and outside its fade
        // zones, whose samples are its stored bytes. Everything else, and
        // each check that fails here, goes the whole way.
        // Pays: bench_export mode 0 (16-bit) runs about 30% faster with it.
        if (mPosition >= mInlineFrom && mPosition < mInlineEnd && block.bits == CSampleBlock::kLinearBits &&
            mClusterReader->GetInHand(block)) {
            block.UnpackLinear();
            ++mPosition;
            return true;
        }
        return ReadBlockAny(block);
    }

    // ReadBlock the whole way, from any place; sets the inline span for
    // what follows. Public so that a test can compare the two paths.
    bool ReadBlockAny(CSampleBlock& block);

    uint32_t Position() const { return mPosition; }
    const CEventCursor& Cursor() const { return *mCursor; }

private:
    bool ReadBlockAnyPlace(CSampleBlock& block);
    bool OpenRegion(const CSampleBlock& block);

    const CTakeEventTable* mSong;
    CByteOrderStream* mTakeData;
    uint32_t mPosition;
    std::unique_ptr<CClusterStream> mClusterReader;
    std::unique_ptr<CEventCursor> mCursor;
    uint8_t mBits;
    // The positions [mInlineFrom, mInlineEnd) that ReadBlock reads inline: in
    // a 16-bit region with a cluster reader, after its first block and its
    // fade-in, before its fade-out and the segment's end. Empty otherwise;
    // only ReadBlockAny changes the region, the reader and so the span.
    uint32_t mInlineFrom = 0;
    uint32_t mInlineEnd = 0;
};

}  // namespace QVLib::QV
