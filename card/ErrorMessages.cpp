/*
 * Holds the fixed text for each numbered failure and looks it up by code, so that the rest of the
 * program can pass plain integers around.
 */
#include "card/ErrorMessages.h"

namespace QVLib::QV {

// The keys are the ErrorCode values written as numbers, so a changed or added code must be matched
// here by hand.
const std::map<int32_t, const char*> gErrorMessages = {
    {1, "Not QV series memory card."},
    {2, "Can't read card."},
    {3, "Can't write to card."},
    {4, "Song protected."},
    {5, "Failed to read song list."},
    {6, "Failed to read song."},
    {7, "Failed to write song."},
    {8, "Failed to read track."},
    {9, "Failed to write track."},
    {10, "Failed to read wave file."},
    {11, "Failed to write wave file."},
    {12, "Invalid song number."},
    {13, "No free space on save-destination card."},
    {14, "Channel count zero. Can't convert wave file to QV track."},
    {15, "Sampling frequency is not 44.1kHz. Can't convert wave file to QV track."},
    {16, "Specified wave is too short (< 1sec). Can't convert wave file to QV track."},
    {17, "Failed to access QV disk. Can't create new event."},
    {18, "Event maximum reached. Can't create new event."},
    {19, "Not Mac-ready disk."},
    {20, "Excessive amount of data in track."},
    {21, "Excessive amount of data in song."},
    {22, "Excessive number of takes in track."},
};

// Uses find because a const map has no operator[]. The view points into a string literal and stays
// valid for the whole run; 0 or 23 gives an empty view.
std::string_view ErrorMessage(int32_t code) {
    const auto it = gErrorMessages.find(code);
    return it == gErrorMessages.end() ? std::string_view() : std::string_view(it->second);
}

}  // namespace QVLib::QV
