#pragma once

#include "wavefile/WaveFileInfo.h"

namespace QVLib::QV {

// Identifies the file that info names as WAV ("RIFF") or AIFF ("FORM") and
// reads its format into info: channels, sample rate, frame count, and for a
// WAV with a valid broadcast extension kind 1 and its time reference.
bool ProbeWaveFile(CWaveFileInfo& info);

}  // namespace QVLib::QV
