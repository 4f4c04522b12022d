// Byte counts as text: kilobytes and megabytes with one decimal, a '.'
// whatever the locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fileaccess/ByteCountText.h"
#include "support/RunTool.h"
#include "support/TempFolder.h"

namespace {

// One count and its expected text in both units; `unit` tells whether the " KB" or " MB" is
// appended.
struct CountCase {
    uint32_t bytes;
    bool unit;
    const char* kilo;
    const char* mega;
};

// A kilobyte is 1024 bytes and the decimal is rounded, not cut: 1126 / 1024 = 1.0996 gives 1.1,
// and 1000 / 1024 = 0.977 gives 1.0. The largest 32-bit count rounds up to a full 4194304.0.
const CountCase kCases[] = {
    {1536, true, "1.5 KB", "0.0 MB"},
    {1048576, false, "1024.0", "1.0"},
    {0, true, "0.0 KB", "0.0 MB"},
    {1000, false, "1.0", "0.0"},
    {1126, false, "1.1", "0.0"},
    {5767168, true, "5632.0 KB", "5.5 MB"},
    {4294967295u, true, "4194304.0 KB", "4096.0 MB"},
};

void ExpectTable() {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.bytes);
        // The old text must be replaced, not appended to; the second call likewise starts from the
        // kilobyte text.
        std::string out = "old";
        QVLib::FormatKiloBytes(out, c.bytes, c.unit);
        EXPECT_EQ(out, c.kilo);
        QVLib::FormatMegaBytes(out, c.bytes, c.unit);
        EXPECT_EQ(out, c.mega);
    }
}

TEST(ByteCountText, KiloAndMegaBytes) { ExpectTable(); }

// A German locale, built for the test, writes "1,5" with printf; the texts
// keep their '.'.
TEST(ByteCountText, TheSameInALocaleWithADecimalComma) {
    QVTest::TempFolder locales;
    const std::string name = "de_DE.UTF-8";
    QVTest::RunTool({"localedef", "-c", "-i", "de_DE", "-f", "UTF-8", locales.HostPath(name)});
    ASSERT_TRUE(locales.Exists(name)) << "localedef could not build " << name;
    const char* oldPath = std::getenv("LOCPATH");
    // Copied because setenv may invalidate the string that getenv returned; later the pointer is
    // only compared with null.
    const std::string saved = oldPath ? oldPath : "";
    // The C library searches this folder for locales, so it must be set before setlocale is
    // called.
    setenv("LOCPATH", locales.Path().c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, name.c_str()), nullptr);
    // Proves that the comma locale is in force; without it the table could pass without testing
    // anything.
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    EXPECT_STREQ(text, "1,5");
    ExpectTable();
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, "C");
    if (oldPath)
        setenv("LOCPATH", saved.c_str(), 1);
    else
        unsetenv("LOCPATH");
}

}  // namespace
