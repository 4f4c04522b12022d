#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "card/TakeEventTable.h"

namespace QVLib::QV {

void CTakeEventTable::CollectTakeRanges(uint8_t slot, std::vector<std::unique_ptr<BlockRange>>& ranges) const {
    if (slot >= trackLists.size()) return;
    ForEachInList(trackLists[slot], [&](uint16_t, const TakeEntry& e) {
        if (!e.IsActive()) return;
        // A damaged length must not wrap the end below the start.
        const uint64_t end = std::min<uint64_t>(uint64_t(e.position) + e.length, UINT32_MAX);
        ranges.push_back(std::make_unique<BlockRange>(e.position, uint32_t(end)));
    });
}

}  // namespace QVLib::QV
