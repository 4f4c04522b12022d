/*
 * Pins the error numbers and their wording from both sides: each code from 1 to 22 must give its
 * exact text through the map and through ErrorMessage, and sampled codes outside that range must
 * give none.
 */
#include <gtest/gtest.h>

#include "card/ErrorMessages.h"

using namespace QVLib::QV;

TEST(ErrorMessages, EveryCodeHasItsExactText) {
    const std::pair<int32_t, const char*> expected[] = {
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
    // Equal sizes, together with the lookup of each listed code, rule out extra entries in the
    // map.
    ASSERT_EQ(gErrorMessages.size(), std::size(expected));
    for (const auto& [code, text] : expected) {
        SCOPED_TRACE(code);
        // Stops the test before at(), which throws on a missing key.
        ASSERT_EQ(gErrorMessages.count(code), 1u);
        EXPECT_STREQ(gErrorMessages.at(code), text);
        EXPECT_EQ(ErrorMessage(code), text);
    }
}

TEST(ErrorMessages, NoTextOutsideTheTable) {
    // Covers both edges of the range: 0, which is also lastError after a successful export, and
    // 23, just past the last code.
    for (int32_t code : {0, -1, 23, 1000}) {
        EXPECT_EQ(gErrorMessages.count(code), 0u) << code;
        EXPECT_TRUE(ErrorMessage(code).empty()) << code;
    }
    // The named constants must agree with the table's numbers, the last of which is 22.
    EXPECT_EQ(int32_t(kErrTooManyTakes), 22);
    EXPECT_EQ(ErrorMessage(kErrSampleRate), gErrorMessages.at(15));
}
