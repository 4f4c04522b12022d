#include "card/TrackReader.h"

#include <algorithm>
#include <limits>

#include "card/ClusterStream.h"
#include "card/SongFormat.h"
#include "card/TakeEventTable.h"
#include "codec/BlockDecoder.h"
#include "codec/SampleBlock.h"

namespace QVLib::QV {

namespace {

constexpr uint32_t kSamplesPerBlock = 16;

// The end of an entry on the time line. A damaged entry whose end lies
// past the 32-bit time line ends at its last block instead of wrapping to
// an end before its start.
uint32_t EntryEnd(const TakeEntry& e) {
    const uint64_t end = uint64_t(e.position) + e.length;
    return uint32_t(std::min<uint64_t>(end, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

CEventCursor::CEventCursor(const CTakeEventTable* table, uint8_t virtualTrack, const BlockRange& segment)
    : song(table),
      slot(virtualTrack),
      segmentStart(segment.first),
      segmentEnd(segment.end),
      minRegion(GetMinRegionBlocks(table->record.rateCode)),
      fadeLength(GetFadeLengthBlocks(table->record.rateCode)) {
    Seek(segmentStart);
}

const TakeEntry* CEventCursor::EntryAt(uint16_t index) const { return song->Entry(index); }

const TakeListHead* CEventCursor::List() const {
    return slot < song->trackLists.size() ? &song->trackLists[slot] : nullptr;
}

const TakeEntry* CEventCursor::Entry() const { return EntryAt(entry); }

// The last entry of the list, in list order, whose position is at most the
// given one; the list is walked from whichever end lies nearer.
uint16_t CEventCursor::FindEntryAtOrBefore(const TakeListHead& list, uint32_t p) const {
    const TakeEntry* first = EntryAt(list.first);
    const TakeEntry* last = EntryAt(list.last);
    if (!first || !last) return kNoEntry;
    if (list.first == list.last || list.count == 1) return first->position <= p ? list.first : kNoEntry;
    if (p < first->position) return kNoEntry;
    if (p >= last->position) return list.last;

    const uint32_t steps = list.count - 1u;
    if (p - first->position < last->position - p) {
        uint16_t k = list.first;
        for (uint32_t i = 0; i < steps; ++i) {
            const TakeEntry* ke = EntryAt(k);
            const TakeEntry* next = ke ? EntryAt(ke->next) : nullptr;
            if (!next) break;
            if (ke->position <= p && p < next->position) return k;
            k = ke->next;
        }
        // Steps ran out (an unsorted list): the entry reached last.
        return EntryAt(k) ? k : kNoEntry;
    }
    uint16_t k = list.last;
    for (uint32_t i = 0; i < steps; ++i) {
        const TakeEntry* ke = EntryAt(k);
        const TakeEntry* prev = ke ? EntryAt(ke->prev) : nullptr;
        if (!prev) break;
        if (prev->position <= p && p < ke->position) return ke->prev;
        k = ke->prev;
    }
    return kNoEntry;
}

void CEventCursor::Seek(uint32_t p) {
    entry = kNoEntry;
    const TakeListHead* list = List();
    if (p == segmentEnd) {
        regionStart = p;
        regionEnd = segmentEnd;
    } else if (!list || IsListEmpty(*list)) {
        regionStart = segmentStart;
        regionEnd = segmentEnd;
    } else if (const uint16_t e = FindEntryAtOrBefore(*list, p); e == kNoEntry) {
        const TakeEntry* head = EntryAt(list->first);
        regionStart = segmentStart;
        regionEnd = head ? head->position : segmentEnd;
    } else {
        const TakeEntry& found = *EntryAt(e);
        const uint32_t end = EntryEnd(found);
        if (p < end) {
            regionStart = found.position;
            regionEnd = end;
            entry = e;
        } else {
            const TakeEntry* next = EntryAt(found.next);
            regionStart = end;
            regionEnd = next ? next->position : segmentEnd;
        }
    }
    fadeInEnd = regionStart + fadeLength;
    fadeOutStart = regionEnd - fadeLength;
}

bool CEventCursor::RegionPlays() const {
    const TakeEntry* e = Entry();
    return e && e->IsActive() && regionEnd - regionStart >= minRegion;
}

bool FadeZone::Apply(uint32_t p, int16_t* s) const {
    const int32_t span = int32_t(fadeLength * kSamplesPerBlock);
    if (span == 0 || p < regionStart || p >= regionEnd) return false;
    if (p < fadeInEnd) {
        const int32_t g = int32_t((p - regionStart) * kSamplesPerBlock);
        for (int32_t i = 0; i < int32_t(kSamplesPerBlock); ++i) s[i] = int16_t(s[i] * (g + i) / span);
        return true;
    }
    if (p >= fadeOutStart) {
        const int32_t g = int32_t((regionEnd - p) * kSamplesPerBlock);
        for (int32_t i = 0; i < int32_t(kSamplesPerBlock); ++i) s[i] = int16_t(s[i] * (g - i) / span);
        return true;
    }
    return false;
}

bool CEventCursor::ApplyFade(uint32_t p, CSampleBlock& block) const { return Zone().Apply(p, block.samples.data()); }

CTrackReader::CTrackReader(const CTakeEventTable* song, CByteOrderStream* takeData, uint8_t slot,
                           const BlockRange& segment)
    : mSong(song),
      mTakeData(takeData),
      mPosition(segment.first),
      mCursor(std::make_unique<CEventCursor>(song, slot, segment)),
      mBits(song->GetBitsPerSample()) {}

CTrackReader::~CTrackReader() = default;

bool CTrackReader::OpenRegion(const CSampleBlock& block) {
    const TakeEntry& e = *mCursor->Entry();
    // The start block passes 32 bits only in a damaged entry, which cannot
    // be read.
    const uint64_t lengthBytes = uint64_t(block.encodedSize) * e.length;
    const uint64_t startBlock = uint64_t(e.offset) + (mPosition - e.position);
    if (startBlock > std::numeric_limits<uint32_t>::max()) return false;
    auto reader = std::make_unique<CClusterStream>(mBits, mSong->clusterSize);
    if (!mTakeData || !reader->OpenRead(*mTakeData, uint16_t(e.take & 0xFFFF), lengthBytes, uint32_t(startBlock)))
        return false;
    mClusterReader = std::move(reader);
    return true;
}

bool CTrackReader::ReadBlockAny(CSampleBlock& block) {
    const bool delivered = ReadBlockAnyPlace(block);
    const CEventCursor& c = *mCursor;
    if (mBits == CSampleBlock::kLinearBits && mClusterReader) {
        mInlineFrom = uint32_t(std::min<uint64_t>(std::max<uint64_t>(uint64_t(c.regionStart) + 1, c.fadeInEnd),
                                                  std::numeric_limits<uint32_t>::max()));
        mInlineEnd = std::min({c.segmentEnd, c.regionEnd, c.fadeOutStart});
    } else {
        mInlineFrom = mInlineEnd = 0;
    }
    return delivered;
}

bool CTrackReader::ReadBlockAnyPlace(CSampleBlock& block) {
    if (mPosition >= mCursor->segmentEnd) return false;
    if (mBits == 0 || block.bits != mBits) return false;

    if (mPosition >= mCursor->regionEnd) {
        mCursor->Seek(mPosition);
        // A new region never reads on with the reader of the one before,
        // even when entries overlap or abut.
        mClusterReader.reset();
    }
    if (mPosition == mCursor->regionStart) {
        mClusterReader.reset();
        if (mCursor->RegionPlays() && !OpenRegion(block)) return false;
    }

    if (!mClusterReader) {
        // Silence is not faded, and the next take decodes from 0.
        block.Reset();
        ++mPosition;
        return true;
    }
    if (!mClusterReader->Get(block)) return false;

    if (mBits != 16) {
        block.carry = block.decoder->DecodeBlock(block.encoded.data(), block.samples.data(), block.carry, mBits);
    } else {
        // Linear take data holds the samples themselves; the carry is not used.
        block.UnpackLinear();
    }
    // Only the zones at the region's ends fade: most blocks skip the call.
    if (mCursor->Zone().Touches(mPosition)) mCursor->ApplyFade(mPosition, block);
    ++mPosition;
    return true;
}

}  // namespace QVLib::QV
