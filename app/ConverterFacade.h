#pragma once

// The free functions through which the interface reaches the converter
// core. For now only what the track buttons read: which virtual tracks of
// the open song hold data.
#include <cstdint>

// One flag per virtual track index (track × 8 + virtual track): 1 where the
// open song's virtual track holds takes.
extern uint8_t gTrackDataFlags[64];

// The flag of a virtual track index; false for an index outside 0-63.
bool TrackHasData(int32_t index);
