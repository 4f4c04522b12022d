// The import's take-data writer on its own: a take that cannot be placed
// gets no cluster stream, and then nothing is written or reported written.
#include <gtest/gtest.h>

#include <filesystem>

#include "card/CardFormat.h"
#include "card/ConverterCore.h"
#include "card/TakeDataWriter.h"
#include "card/TakeEventTable.h"
#include "codec/SampleBlock.h"
#include "fileaccess/ByteOrderStream.h"
#include "support/TestVolume.h"

using namespace QVLib::QV;
using namespace QVLib;

namespace {

TEST(TakeDataWriter, ATakeBeyondCluster65535WritesNothing) {
    QVTest::TestVolume vol;
    SongInfo record;
    record.modeCode = 1;  // 8 bits per sample
    CTakeEventTable song(vol.Ref(), "Card", record, 0);
    song.clusterSize = 1024;
    // Take data ending inside cluster 65535: the next take would start at
    // cluster 65536, which 16 bits cannot name.
    vol.Folder().WriteFile("TD", QVTest::Bytes{});
    std::filesystem::resize_file(vol.Folder().HostPath("TD"), uint64_t(65535) * 1024 + 1);
    const uintmax_t before = std::filesystem::file_size(vol.Folder().HostPath("TD"));

    CByteOrderStream stream(CByteOrderStream::kBigEndian);
    ASSERT_EQ(stream.stream.Open(vol.Ref(), ":TD", CForkStream::kIn | CForkStream::kOut | CForkStream::kBinary,
                                 kCardFileType, kCardCreator),
              CForkStream::kOpened);
    {
        CTakeDataWriter writer(song, stream, 10);
        EXPECT_FALSE(writer.HasClusterStream());
        CSampleBlock block(8);
        EXPECT_FALSE(writer.WriteBlock(block));
        EXPECT_FALSE(writer.Flush());
        EXPECT_EQ(writer.result, 0);
    }
    stream.stream.Close();
    EXPECT_EQ(std::filesystem::file_size(vol.Folder().HostPath("TD")), before);
}

}  // namespace
