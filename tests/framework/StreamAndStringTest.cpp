/*
 * Checks the byte layout of LStream and the length limits of LStr255. The stream tests write
 * values, hand the bytes to a second stream and read them back in the same order, because the data
 * itself carries no types. The string tests measure how text is cut to a byte limit without
 * splitting a UTF-8 character.
 */
#include <gtest/gtest.h>

#include "platform/framework/LStream.h"
#include "platform/framework/LString.h"

TEST(LStreamTest, NumbersAreBigEndianAndRoundTrip) {
    LStream out;
    out.WriteI16(-2).WriteU32(0x01020304).WritePString("abc").WriteU8(7);
    // The high byte comes first, so -2 is 0xFF 0xFE; the 3 before 'a' is the string's length byte.
    EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{0xFF, 0xFE, 1, 2, 3, 4, 3, 'a', 'b', 'c', 7}));
    LStream in(out.Bytes());
    EXPECT_EQ(in.ReadI16(), -2);
    EXPECT_EQ(in.ReadU32(), 0x01020304u);
    EXPECT_EQ(in.ReadPString(), "abc");
    EXPECT_EQ(in.ReadU8(), 7);
    EXPECT_EQ(in.BytesLeft(), 0u);
}

TEST(LStreamTest, ReadingPastTheEndThrowsAndReadsNothing) {
    const uint8_t shortString[] = {5, 'a', 'b'};  // says 5 bytes, holds 2
    LStream in(shortString, sizeof shortString);
    try {
        in.ReadPString();
        FAIL() << "no exception";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), FM::eofErr);
    }
    LStream three(shortString, 3);
    EXPECT_THROW(three.ReadU32(), LException);
    // A failed read leaves the marker where it was, though three of the four bytes were there.
    EXPECT_EQ(three.GetMarker(), 0u);
    EXPECT_THROW(three.SetMarker(4), LException);
}

TEST(LStreamTest, LongStringIsConsumedWholeAndKeptCut) {
    LStream out;
    out.WritePString(std::string(40, 'x')).WriteI16(1000);
    LStream in(out.Bytes());
    EXPECT_EQ(in.ReadPString(32), std::string(32, 'x'));
    // Had the marker stopped after the 32 bytes kept, this would read two of the remaining 'x'
    // bytes.
    EXPECT_EQ(in.ReadI16(), 1000);
}

TEST(LStr255Test, CutsAtCharacterBoundaries) {
    struct Case {
        std::string text;
        size_t max;
        size_t expected;
    } cases[] = {
        {"abcdef", 4, 4},         {"abc\xC3\xA9z", 4, 3},  // é would be split
        {"abc\xC3\xA9z", 5, 5},                            // é fits whole
        {"ab\xE2\x82\xAC", 4, 2},                          // € (3 bytes) would be split
        {"a\xB0\xB0", 2, 2},                               // Latin-1 bytes: plain byte cut
        {"ab", 255, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(CutAtCharBoundary(c.text, c.max), c.expected) << c.text;
}

TEST(LStr255Test, HoldsAtMost255BytesAndComparesIgnoringCase) {
    LStr255 s(std::string(300, 'a'));
    EXPECT_EQ(s.Length(), 255);
    s += "more";
    EXPECT_EQ(s.Length(), 255);
    // A name in UTF-8 that does not fit loses its last character whole.
    LStr255 name(std::string(254, 'a') + "\xC3\xA9");
    // 254 + 2 is one byte over 255, so é goes whole.
    EXPECT_EQ(name.Length(), 254);
    LStr255 joined(std::string(250, 'a'));
    joined += "bc\xE2\x82\xAC\xE2\x82\xAC";
    // 250 + 2 + 3 fills the 255 exactly; the second € finds no room.
    EXPECT_EQ(joined.ToString(), std::string(250, 'a') + "bc\xE2\x82\xAC");
    LStr255 t("Song");
    t += " 1";
    EXPECT_EQ(t.ToString(), "Song 1");
    EXPECT_EQ(LStr255("SONG").CompareToIgnoringCase(LStr255("song")), 0);
    EXPECT_LT(LStr255("a").CompareToIgnoringCase(LStr255("B")), 0);
    EXPECT_GT(LStr255("abc").CompareToIgnoringCase(LStr255("AB")), 0);
}
