#include "app/ConverterFacade.h"

uint8_t gTrackDataFlags[64] = {};

bool TrackHasData(int32_t index) { return index >= 0 && index < 64 && gTrackDataFlags[index] != 0; }
