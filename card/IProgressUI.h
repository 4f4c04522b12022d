#pragma once

#include <cstdint>
#include <string>

#include "wavefile/BlockRange.h"

namespace QVLib::QV {

// The progress display of a transfer. The core calls Begin once with the
// segment before the first block, then Update with each block's position
// before that block (never with the segment's end); false from Update means
// the user cancelled.
class IProgressUI {
public:
    virtual ~IProgressUI() = default;
    virtual void Begin(const BlockRange& range) = 0;
    virtual bool Update(uint32_t position) = 0;
    virtual void SetTitle(const std::string& title) = 0;
};

}  // namespace QVLib::QV
