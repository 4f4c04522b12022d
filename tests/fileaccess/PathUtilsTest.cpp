/*
 * Checks the helpers that turn text into numbers, names and file specs. The first tests need no
 * volume: they feed fixed texts to the digit parser, the case-blind comparison and the
 * length-prefixed string conversions, mostly at the limits where a length or a character boundary
 * decides the result. The tests on PathUtilsOnVolume then run path lookup, deletion and the space
 * queries against a temporary volume. Several outputs are preset to odd values, so that a call
 * that wrongly writes them, or fails to, is noticed.
 */
#include "fileaccess/PathUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fileaccess/VolumeSpace.h"
#include "support/TestVolume.h"

namespace {

using QVLib::CompareNoCase;
using QVLib::ParseDigits;

struct DigitsCase {
    const char* text;
    int n;
    bool ok;
    uint32_t value;
};

TEST(ParseDigits, ReadsFixedWidthNumbers) {
    // The first character must be a digit, otherwise the parse fails with 0. Later characters that
    // are not digits are skipped, so "1a2b" gives 12. Only the first n characters count, so
    // "123456" with 4 gives 1234, and an n of zero or less succeeds with 0.
    const DigitsCase cases[] = {
        {"0012", 4, true, 12},
        {"1a2b", 4, true, 12},
        {"a123", 4, false, 0},
        {"0A12", 4, true, 12},
        {"123456", 4, true, 1234},
        {"9999", 4, true, 9999},
        {"anything", 0, true, 0},
        {"12", -3, true, 0},
        // The text ends before n characters: what is there counts, nothing past it is read.
        {"12", 4, true, 12},
        {"", 4, false, 0},
        {"7", 1, true, 7},
        {" 12", 3, false, 0},
    };
    for (const auto& c : cases) {
        // No row expects 77, so the failing rows show that ParseDigits sets the output to 0 and
        // does not leave it as it was.
        uint32_t out = 77;
        EXPECT_EQ(ParseDigits(c.text, out, c.n), c.ok) << c.text << " n=" << c.n;
        EXPECT_EQ(out, c.value) << c.text << " n=" << c.n;
    }
}

TEST(ParseDigits, NeverReadsPastTheView) {
    // A view onto the start of a longer buffer: the digits after it are not part of the text.
    const std::string buffer = "12345678";
    uint32_t out = 0;
    // Four digits are asked for but the view holds two, so the answer is 12 and not 1234.
    EXPECT_TRUE(ParseDigits(std::string_view(buffer).substr(0, 2), out, 4));
    EXPECT_EQ(out, 12u);
}

TEST(CompareNoCase, EqualityIgnoresAsciiCaseOnly) {
    EXPECT_EQ(CompareNoCase("song0001", "SONG0001"), 0);
    EXPECT_EQ(CompareNoCase(".qv0", ".QV0"), 0);
    // With one side empty the result is the length of the other, positive whichever side is empty.
    // Such a result tells that the texts differ but not which comes first, so it cannot serve for
    // sorting.
    EXPECT_EQ(CompareNoCase("", "abc"), 3);
    EXPECT_EQ(CompareNoCase("abcd", ""), 4);
    EXPECT_EQ(CompareNoCase("", ""), 0);
    // The order is that of the folded letters: as plain bytes 'a' (97) would come after 'B' (66).
    EXPECT_LT(CompareNoCase("a", "B"), 0);
    EXPECT_GT(CompareNoCase("b", "A"), 0);
    EXPECT_NE(CompareNoCase(".QVX", ".QV0"), 0);
    EXPECT_NE(CompareNoCase("SONG", "SONG0"), 0);
    // Bytes outside ASCII are compared as they are.
    EXPECT_NE(CompareNoCase("\xe9", "\xc9"), 0);
    // Compared as NUL-terminated texts.
    EXPECT_EQ(CompareNoCase(std::string_view("abc\0xyz", 7), "ABC"), 0);
}

TEST(CompareNoCase, BoundedToTheFirstNBytes) {
    // The first seven characters agree apart from case; the eighth is 1 against 2.
    EXPECT_EQ(QVLib::CompareNoCaseN("SONG0001.QV0", "song0002.qv0", 7), 0);
    EXPECT_NE(QVLib::CompareNoCaseN("SONG0001.QV0", "song0002.qv0", 8), 0);
    EXPECT_EQ(QVLib::CompareNoCaseN("abc", "ABCDEF", 3), 0);
    // The fourth place is past the end of "abc" but holds 'D' on the other side, so the shorter
    // text comes first.
    EXPECT_LT(QVLib::CompareNoCaseN("abc", "ABCDEF", 4), 0);
    EXPECT_EQ(QVLib::CompareNoCaseN("abc", "xyz", 0), 0);
    // The result is the full length 3, not the bound 2.
    EXPECT_EQ(QVLib::CompareNoCaseN("", "abc", 2), 3);  // an empty side as CompareNoCase
}

TEST(LengthPrefixedStrings, TruncateCutsAtCharacterBoundaries) {
    struct Case {
        std::string text;
        uint16_t maximum;
        size_t length;
    };
    // A cut inside a character moves back to where that character starts: two three-byte
    // characters cut at 5 leave 3 bytes, and a four-byte one cut at 3 leaves nothing. A maximum
    // above the text's length changes nothing.
    const Case cases[] = {
        {"Take 1", 10, 6},
        {"Take 1", 4, 4},
        {"Take 1", 0, 0},
        {"ab\xc3\xa9", 3, 2},  // the cut would fall inside the two-byte character
        {"ab\xc3\xa9", 4, 4},
        {"\xe2\x82\xac\xe2\x82\xac", 5, 3},
        {"\xf0\x9f\x8e\xb5x", 3, 0},
        {std::string(255, 'x'), 300, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FM::Str255 source, destination;
        QVLib::CStrToPStr(source, c.text);
        std::fill(std::begin(destination), std::end(destination), 0xAA);
        QVLib::FileMgr::TruncatePString(destination, source, c.maximum);
        EXPECT_EQ(destination[0], c.length);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(destination + 1), destination[0]), c.text.substr(0, c.length));
        // One string as both.
        QVLib::FileMgr::TruncatePString(source, source, c.maximum);
        // Compares the length byte and the characters that count; what lies behind them may differ
        // after cutting in place.
        EXPECT_EQ(std::memcmp(source, destination, size_t(c.length) + 1), 0);
    }
    // A null on either side makes the call do nothing, so the string keeps its length of 3.
    FM::Str255 s = {3, 'a', 'b', 'c'};
    QVLib::FileMgr::TruncatePString(nullptr, s, 1);
    QVLib::FileMgr::TruncatePString(s, nullptr, 1);
    EXPECT_EQ(s[0], 3);
}

TEST(LengthPrefixedStrings, RoundTripAndCut) {
    FM::Str255 p;
    char c[256];

    EXPECT_EQ(QVLib::CStrToPStr(p, ""), 0u);
    EXPECT_EQ(p[0], 0);
    EXPECT_STREQ(QVLib::PStrToCStr(c, p), "");

    EXPECT_EQ(QVLib::CStrToPStr(p, "Take 1"), 6u);
    EXPECT_EQ(std::memcmp(p, "\x06Take 1", 7), 0);
    EXPECT_STREQ(QVLib::PStrToCStr(c, p), "Take 1");

    // 255 is the most that the single length byte can express; with the terminator it exactly
    // fills the 256 bytes of c.
    const std::string full(255, 'x');
    EXPECT_EQ(QVLib::CStrToPStr(p, full), 255u);
    EXPECT_EQ(std::string(QVLib::PStrToCStr(c, p)), full);
}

TEST(LengthPrefixedStrings, LongTextIsCutAtACharacterBoundary) {
    // A heap buffer of exactly 256 bytes, so that the sanitizer sees any write past it.
    std::vector<unsigned char> p(256, 0xAA);
    EXPECT_EQ(QVLib::CStrToPStr(p.data(), std::string(300, 'a')), 255u);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[255], 'a');

    // 254 ASCII bytes and a two-byte character: the character does not fit whole and is left out.
    const std::string text = std::string(254, 'a') + "\xc3\xa9" + "b";
    EXPECT_EQ(QVLib::CStrToPStr(p.data(), text), 254u);
    // A three-byte character that ends exactly at 255 bytes is kept.
    const std::string fits = std::string(252, 'a') + "\xe2\x82\xac" + "b";
    EXPECT_EQ(QVLib::CStrToPStr(p.data(), fits), 255u);
    // 252 + 3 = 255, so the last byte of the buffer is the last byte of the three-byte character.
    EXPECT_EQ(p[255], 0xac);
}

class PathUtilsOnVolume : public ::testing::Test {
protected:
    QVTest::TestVolume vol;
};

TEST_F(PathUtilsOnVolume, MakeFSSpecFromPathMissingFileCanBeCreated) {
    vol.Folder().MakeFolder("Mesval/Qv0");
    FM::FSSpec spec;
    EXPECT_EQ(QVLib::MakeFSSpecFromPath(vol.Ref(), ":Mesval:Qv0:NEW.BIN", spec), FM::fnfErr);
    // The spec is usable although the lookup said fnfErr: it holds the folder and the name under
    // which the file is created.
    ASSERT_EQ(FM::CreateFile(spec, FM::FourCharCode("QVWC"), FM::FourCharCode("BINA")), FM::noErr);
    EXPECT_TRUE(vol.Folder().Exists("Mesval/Qv0/NEW.BIN"));
    EXPECT_EQ(QVLib::MakeFSSpecFromPath(vol.Ref(), ":mesval:QV0:new.bin", spec), FM::noErr);
    // A missing folder on the way is not "file not found": nothing may be created there.
    EXPECT_NE(QVLib::MakeFSSpecFromPath(vol.Ref(), ":Nowhere:NEW.BIN", spec), FM::fnfErr);
}

TEST_F(PathUtilsOnVolume, DeleteFileByPath) {
    vol.Folder().WriteFile("A.BIN", "abc");
    vol.Folder().WriteFile("B.BIN", "abc");
    vol.Folder().MakeFolder("Empty");
    EXPECT_EQ(QVLib::DeleteFileByPath(vol.Ref(), ":Missing.BIN"), FM::fnfErr);
    EXPECT_TRUE(vol.Folder().Exists("A.BIN"));
    EXPECT_TRUE(vol.Folder().Exists("B.BIN"));
    EXPECT_EQ(QVLib::DeleteFileByPath(vol.Ref(), ":a.bin"), FM::noErr);
    EXPECT_FALSE(vol.Folder().Exists("A.BIN"));
    EXPECT_TRUE(vol.Folder().Exists("B.BIN"));
    EXPECT_EQ(QVLib::DeleteFileByPath(vol.Ref(), ":Empty"), FM::noErr);
    EXPECT_FALSE(vol.Folder().Exists("Empty"));
}

TEST_F(PathUtilsOnVolume, VolumeSpaceIsExactAndSelectsByReferenceOrName) {
    // A declared capacity above 4 GiB must come back without being cut to 32 bits.
    const uint64_t fiveGiB = 5ull << 30;
    QVTest::TestVolume big(QVTest::TestVolume::Options{"QVCARD", false, fiveGiB});
    big.Folder().WriteFile("x", std::string(1000, 'x'));

    // The name goes both ways: empty, it lets the reference select the volume and receives that
    // volume's name; filled, it selects the volume itself.
    FM::Str255 name = {0};
    int16_t real = 0;
    uint64_t freeBytes = 0, totalBytes = 0;
    ASSERT_EQ(QVLib::FileMgr::GetVolumeSpace(big.Ref(), name, real, freeBytes, totalBytes), FM::noErr);
    EXPECT_EQ(real, big.Ref());
    EXPECT_EQ(totalBytes, fiveGiB);
    // Only an upper limit is checked, so the file may take up more than its 1000 bytes.
    EXPECT_LE(freeBytes, fiveGiB - 1000);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "QVCARD");

    uint64_t viaHelper = 0;
    ASSERT_TRUE(QVLib::GetFreeBytes(big.Ref(), viaHelper));
    EXPECT_EQ(viaHelper, freeBytes);

    // A given name selects the volume whatever the reference says.
    real = 0;
    // The name still holds "QVCARD" from the first call, so it wins over the reference to the
    // other volume.
    ASSERT_EQ(QVLib::FileMgr::GetVolumeSpace(vol.Ref(), name, real, freeBytes, totalBytes), FM::noErr);
    EXPECT_EQ(real, big.Ref());
}

TEST_F(PathUtilsOnVolume, VolumeSpaceOfAGoneVolumeWritesNothing) {
    int16_t gone = 0;
    {
        // The volume ends with this block, which leaves its reference number pointing at nothing.
        QVTest::TestVolume temp;
        gone = temp.Ref();
    }
    FM::Str255 name = {0};
    int16_t real = 11;
    uint64_t freeBytes = 22, totalBytes = 33;
    EXPECT_NE(QVLib::FileMgr::GetVolumeSpace(gone, name, real, freeBytes, totalBytes), FM::noErr);
    EXPECT_EQ(real, 11);
    EXPECT_EQ(freeBytes, 22u);
    EXPECT_EQ(totalBytes, 33u);
    EXPECT_EQ(name[0], 0);
    uint64_t out = 44;
    EXPECT_FALSE(QVLib::GetFreeBytes(gone, out));
    EXPECT_EQ(out, 44u);
}

}  // namespace
