#include "card/ClusterStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "codec/SampleBlock.h"
#include "fileaccess/ByteOrderStream.h"
#include "support/TakeData.h"
#include "support/TestVolume.h"

namespace {

using QVLib::CByteOrderStream;
using QVLib::CForkStream;
using QVLib::QV::CClusterStream;
using QVLib::QV::CSampleBlock;
using QVTest::Bytes;
using QVTest::TakeLayout;

constexpr uint32_t kReadMode = CForkStream::kIn | CForkStream::kBinary;
constexpr uint32_t kReadWriteMode = CForkStream::kIn | CForkStream::kOut | CForkStream::kBinary;
constexpr char kFile[] = "TAKE_DAT.QV0";
constexpr char kPath[] = ":TAKE_DAT.QV0";

// A take-data file on a test volume and its stream, as the take-data file
// object hands it to the cluster streams.
class ClusterStreamTest : public ::testing::Test {
protected:
    void SetUp() override { FM::ResetTestSeams(); }
    void TearDown() override {
        takeData.stream.Close();
        FM::ResetTestSeams();
    }

    void Open(uint32_t mode) {
        ASSERT_EQ(takeData.stream.Open(volume.Ref(), kPath, mode, FM::FourCharCode("BINA"), FM::FourCharCode("QVWC")),
                  CForkStream::kOpened);
    }
    void CreateFile(const Bytes& bytes, uint32_t mode = kReadWriteMode) {
        volume.Folder().WriteFile(kFile, bytes);
        Open(mode);
    }
    Bytes FileBytes() {
        EXPECT_EQ(takeData.stream.Flush(), FM::noErr);
        return volume.Folder().ReadFile(kFile);
    }

    // Writes blocks as one take; the stream is flushed and destroyed.
    void WriteTake(const TakeLayout& layout, uint16_t first, const std::vector<Bytes>& blocks) {
        CClusterStream writer(layout.bits, layout.clusterSize);
        ASSERT_TRUE(writer.OpenWrite(takeData, first, uint32_t(blocks.size())));
        CSampleBlock block(layout.bits);
        for (const Bytes& bytes : blocks) {
            block.encoded = bytes;
            ASSERT_TRUE(writer.Put(block));
        }
        ASSERT_TRUE(writer.Flush());
    }

    // Reads blocks [start, end) of a take of `length` blocks, through Get or
    // through its general path alone, and checks each against the pattern;
    // the read after `end` is expected to fail when end is the take's end.
    void ExpectBlocks(const TakeLayout& layout, uint16_t first, uint32_t length, uint32_t start, uint32_t end,
                      uint32_t seed = 0, bool generalPathOnly = false) {
        CClusterStream reader(layout.bits, layout.clusterSize);
        ASSERT_TRUE(reader.OpenRead(takeData, first, uint64_t(length - start) * layout.BlockBytes(), start));
        CSampleBlock block(layout.bits);
        auto get = [&] { return generalPathOnly ? reader.GetAny(block) : reader.Get(block); };
        for (uint32_t b = start; b < end; ++b) {
            ASSERT_TRUE(get()) << "block " << b;
            ASSERT_EQ(block.encoded, QVTest::PatternBlock(layout, b, seed)) << "block " << b;
        }
        if (end == length) {
            EXPECT_FALSE(get());
        }
    }

    QVTest::TestVolume volume;
    CByteOrderStream takeData{CByteOrderStream::kBigEndian};
};

TEST(ClusterLayout, UsedBytesFollowTheRecordersTable) {
    struct Row {
        uint8_t bits;
        uint32_t clusterSize;
        uint16_t used;
        uint32_t perCluster;
    };
    const Row rows[] = {
        {4, 16384, 16384, 2048}, {5, 16384, 16380, 1638},  {6, 16384, 16368, 1364}, {8, 16384, 16384, 1024},
        {16, 16384, 16384, 512}, {5, 64, 60, 6},           {6, 64, 48, 4},          {16, 64, 64, 2},
        {4, 65535, 65520, 8190}, {16, 65535, 65472, 2046}, {16, 1000, 960, 30},     {6, 1000, 984, 82},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << int(row.bits) << " bits, cluster " << row.clusterSize);
        EXPECT_EQ(QVLib::QV::GetUsedClusterBytes(row.bits, row.clusterSize), row.used);
        EXPECT_EQ(QVLib::QV::GetBlocksPerCluster(row.bits, row.clusterSize), row.perCluster);
    }
    // Whole pairs of blocks, for every cluster size the stream accepts.
    for (uint8_t bits : {4, 5, 6, 8, 16})
        for (uint32_t size = 64; size <= 65535; ++size)
            ASSERT_EQ(QVLib::QV::GetUsedClusterBytes(bits, size), (TakeLayout{bits, size}.UsedBytes()))
                << int(bits) << " bits, cluster " << size;

    // Outside the range the recorder's table wraps or does not describe the
    // cluster; such sizes and bits give no blocks per cluster.
    EXPECT_EQ(QVLib::QV::GetUsedClusterBytes(4, 65536), 0);
    EXPECT_EQ(QVLib::QV::GetUsedClusterBytes(16, 65536 + 128), 128);
    EXPECT_EQ(QVLib::QV::GetUsedClusterBytes(7, 1000), 16384);
    for (auto [bits, size] : {std::pair<uint8_t, uint32_t>{16, 63},
                              {4, 0},
                              {16, 65536},
                              {8, 0xFFFFFFFF},
                              {7, 16384},
                              {0, 16384},
                              {3, 16384},
                              {32, 16384}}) {
        EXPECT_EQ(QVLib::QV::GetBlocksPerCluster(bits, size), 0u) << int(bits) << " bits, cluster " << size;
        EXPECT_EQ(QVLib::QV::GetClustersForBlocks(bits, size, 1000), 0u);
    }
    EXPECT_EQ(QVLib::QV::GetClustersForBlocks(16, 16384, 1000), 2u);
    EXPECT_EQ(QVLib::QV::GetClustersForBlocks(16, 16384, 1024), 2u);
    EXPECT_EQ(QVLib::QV::GetClustersForBlocks(16, 16384, 1025), 3u);
    EXPECT_EQ(QVLib::QV::GetClustersForBlocks(16, 16384, 0), 0u);
}

TEST(ClusterLayout, FirstFreeClusterRoundsUpAndFitsSixteenBits) {
    struct Row {
        uint64_t size;
        uint32_t clusterSize;
        bool ok;
        uint16_t first;
    };
    const Row rows[] = {
        {0, 16384, true, 0},
        {49152, 16384, true, 3},
        {49153, 16384, true, 4},  // never inside the last take's cluster
        {65535ull * 16384, 16384, true, 65535},
        {65535ull * 16384 + 1, 16384, false, 0},
        {5ull << 30, 16384, false, 0},
        {100, 63, false, 0},
        {100, 65536, false, 0},
    };
    for (const Row& row : rows) {
        uint16_t first = 0xBEEF;
        EXPECT_EQ(QVLib::QV::GetFirstFreeCluster(row.size, row.clusterSize, first), row.ok) << row.size;
        if (row.ok) {
            EXPECT_EQ(first, row.first) << row.size;
        }
    }
}

// Every width, with cluster sizes whose used bytes fill the cluster and ones
// that leave zero bytes at its end: the file holds exactly the recorder's
// layout, and reading from any block gives the blocks in order, through Get
// and through its general path alike.
class ClusterRoundTrip : public ClusterStreamTest, public testing::WithParamInterface<std::tuple<uint8_t, uint32_t>> {};

TEST_P(ClusterRoundTrip, WritesTheLayoutAndReadsItBackFromAnyBlock) {
    const TakeLayout layout{std::get<0>(GetParam()), std::get<1>(GetParam())};
    const uint32_t perCluster = layout.BlocksPerCluster();
    const uint32_t length = 2 * perCluster + perCluster / 2 + 1;
    const auto blocks = QVTest::PatternBlocks(layout, length);

    CreateFile({});
    WriteTake(layout, 0, blocks);

    Bytes expected;
    QVTest::PlaceTake(expected, layout, 0, blocks);
    ASSERT_EQ(expected.size(), 3ull * layout.clusterSize);
    EXPECT_EQ(FileBytes(), expected);

    for (uint32_t start : {0u, 1u, perCluster - 1, perCluster, perCluster + 1, 2 * perCluster, length - 1}) {
        for (bool generalPathOnly : {false, true}) {
            SCOPED_TRACE(testing::Message() << "from block " << start << (generalPathOnly ? ", general path" : ""));
            ExpectBlocks(layout, 0, length, start, length, 0, generalPathOnly);
        }
    }
}

// The fixed-length copies of the common block sizes and the copy of any
// other size move exactly the block's bytes and nothing behind them.
TEST(ClusterBlockCopy, CopiesExactlyTheBlocksBytesAtEveryWidth) {
    std::vector<uint8_t> from(40);
    for (size_t i = 0; i < from.size(); ++i) from[i] = uint8_t(i * 7 + 1);
    for (uint32_t n : {32u, 16u, 14u, 12u, 10u, 8u}) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> copied(40, 0xEE);
        std::vector<uint8_t> expected(40, 0xEE);
        CClusterStream::CopyBlock(copied.data(), from.data(), n);
        std::copy_n(from.begin(), n, expected.begin());
        EXPECT_EQ(copied, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, ClusterRoundTrip,
                         testing::Combine(testing::Values<uint8_t>(16, 8, 6, 5, 4),
                                          testing::Values<uint32_t>(16384, 1000, 100)));

// A reader hands out exactly the blocks from its start block to the end of
// the length it was opened with, also when that ends inside a cluster of a
// longer take, and nothing after; opened again, the same stream follows the
// new take alone.
TEST_F(ClusterStreamTest, ReadsStopAtTheOpenedLengthInsideAnyCluster) {
    struct Case {
        uint8_t bits;
        uint32_t clusterSize;
        uint32_t start;
        uint32_t count;  // blocks read from start on
    };
    const Case cases[] = {
        {16, 64, 0, 1},     {16, 64, 1, 7},         {16, 100, 0, 5},     {16, 1000, 30, 31},
        {16, 1000, 31, 62}, {16, 16384, 0, 511},    {16, 16384, 511, 2}, {16, 16384, 700, 900},
        {8, 100, 3, 20},    {8, 16384, 1023, 1025}, {6, 1000, 40, 83},   {4, 64, 5, 40},
    };
    for (const Case& c : cases) {
        const TakeLayout layout{c.bits, c.clusterSize};
        SCOPED_TRACE(testing::Message() << int(c.bits) << " bits, clusters of " << c.clusterSize << ", blocks "
                                        << c.start << " + " << c.count);
        // The take on the card is longer than what is read, and another
        // follows it.
        const uint32_t takeBlocks = c.start + c.count + 3 * layout.BlocksPerCluster();
        const auto first = QVTest::PatternBlocks(layout, takeBlocks, 1);
        const auto second = QVTest::PatternBlocks(layout, 50, 2);
        const uint16_t secondCluster = uint16_t(layout.ClustersFor(takeBlocks));
        Bytes data;
        QVTest::PlaceTake(data, layout, 0, first);
        QVTest::PlaceTake(data, layout, secondCluster, second);
        CreateFile(data, kReadMode);

        CClusterStream reader(c.bits, c.clusterSize);
        CSampleBlock block(c.bits);
        ASSERT_TRUE(reader.OpenRead(takeData, 0, uint64_t(c.count) * layout.BlockBytes(), c.start));
        for (uint32_t b = 0; b < c.count; ++b) {
            ASSERT_TRUE(reader.Get(block)) << "block " << b;
            ASSERT_EQ(block.encoded, first[c.start + b]) << "block " << b;
        }
        EXPECT_FALSE(reader.Get(block));
        EXPECT_FALSE(reader.Get(block)) << "still the end";
        EXPECT_EQ(block.encoded, first[c.start + c.count - 1]) << "nothing is copied at the end";

        // A block of another width is refused and nothing moves.
        ASSERT_TRUE(reader.OpenRead(takeData, secondCluster, 50ull * layout.BlockBytes(), 0));
        CSampleBlock other(c.bits == 16 ? 8 : 16);
        EXPECT_FALSE(reader.Get(other));
        for (uint32_t b = 0; b < 50; ++b) {
            ASSERT_TRUE(reader.Get(block)) << "second take, block " << b;
            ASSERT_EQ(block.encoded, second[b]) << "second take, block " << b;
        }
        EXPECT_FALSE(reader.Get(block));
        takeData.stream.Close();
    }
}

// A stream that was reading and is then opened for writing, or whose open
// failed, hands out no block of the cluster it held.
TEST_F(ClusterStreamTest, NoBlockComesFromTheBufferAfterAnotherOpen) {
    const TakeLayout layout{16, 1024};
    Bytes data;
    QVTest::PlaceTake(data, layout, 0, QVTest::PatternBlocks(layout, 64));
    CreateFile(data);
    CSampleBlock block(16);
    {
        CClusterStream stream(16, 1024);
        ASSERT_TRUE(stream.OpenRead(takeData, 0, 64 * 32, 0));
        ASSERT_TRUE(stream.Get(block));
        ASSERT_TRUE(stream.OpenWrite(takeData, 2, 10));
        EXPECT_FALSE(stream.Get(block));
    }
    {
        CClusterStream stream(16, 1024);
        ASSERT_TRUE(stream.OpenRead(takeData, 0, 64 * 32, 0));
        ASSERT_TRUE(stream.Get(block));
        EXPECT_FALSE(stream.OpenRead(takeData, 40, 32, 0)) << "beyond the file";
        EXPECT_FALSE(stream.Get(block));
    }
}

TEST_F(ClusterStreamTest, LinearTakeOfThousandBlocksFillsTwoClusters) {
    const TakeLayout layout{16, 16384};
    const auto blocks = QVTest::PatternBlocks(layout, 1000);
    CreateFile({});
    WriteTake(layout, 0, blocks);

    const Bytes file = FileBytes();
    ASSERT_EQ(file.size(), 32768u);
    // The second cluster holds 488 blocks, then 768 bytes that carry no data.
    EXPECT_EQ(Bytes(file.begin() + 16384 + 487 * 32, file.begin() + 16384 + 488 * 32), blocks[999]);
    EXPECT_EQ(Bytes(file.begin() + 16384 + 15616, file.end()), Bytes(768, 0));

    // Block 600 is at byte 2816 of the second cluster.
    CClusterStream reader(16, 16384);
    ASSERT_TRUE(reader.OpenRead(takeData, 0, 400 * 32, 600));
    CSampleBlock block(16);
    ASSERT_TRUE(reader.Get(block));
    EXPECT_EQ(block.encoded, Bytes(file.begin() + 16384 + 2816, file.begin() + 16384 + 2816 + 32));
    EXPECT_EQ(block.encoded, blocks[600]);
}

TEST_F(ClusterStreamTest, TakeThatExactlyFillsItsLastClusterNeedsNoFurtherIO) {
    const TakeLayout layout{16, 16384};
    const auto blocks = QVTest::PatternBlocks(layout, 1024);
    CreateFile({});
    {
        CClusterStream writer(16, 16384);
        ASSERT_TRUE(writer.OpenWrite(takeData, 0, 1024));
        CSampleBlock block(16);
        for (const Bytes& bytes : blocks) {
            block.encoded = bytes;
            ASSERT_TRUE(writer.Put(block));
        }
        const uint64_t writes = FM::Counters()[FM::Op::Write];
        EXPECT_TRUE(writer.Flush());
        EXPECT_EQ(FM::Counters()[FM::Op::Write], writes) << "nothing was left to write";
    }
    EXPECT_EQ(FileBytes().size(), 32768u);

    CClusterStream reader(16, 16384);
    ASSERT_TRUE(reader.OpenRead(takeData, 0, 1024 * 32, 0));
    CSampleBlock block(16);
    for (uint32_t b = 0; b < 1024; ++b) ASSERT_TRUE(reader.Get(block)) << b;
    EXPECT_EQ(block.encoded, blocks[1023]);
    const uint64_t calls = FM::Counters().total;
    EXPECT_FALSE(reader.Get(block));
    EXPECT_EQ(FM::Counters().total, calls) << "the end of the take reads nothing";
    EXPECT_EQ(block.encoded, blocks[1023]) << "nothing is copied at the end";
}

TEST_F(ClusterStreamTest, ReaderNeverReadsPastTheFilesLastCluster) {
    // The entry claims 3000 blocks; the file ends after the take's second
    // cluster. Every block up to there arrives, without a read past the end.
    const TakeLayout layout{16, 16384};
    Bytes data;
    QVTest::PlaceTake(data, layout, 0, QVTest::PatternBlocks(layout, 1024));
    CreateFile(data, kReadMode);

    CClusterStream reader(16, 16384);
    ASSERT_TRUE(reader.OpenRead(takeData, 0, 3000 * 32, 0));
    CSampleBlock block(16);
    for (uint32_t b = 0; b < 1024; ++b) {
        ASSERT_TRUE(reader.Get(block)) << b;
        ASSERT_EQ(block.encoded, QVTest::PatternBlock(layout, b)) << b;
    }
    EXPECT_TRUE(takeData.Good());
    const uint64_t reads = FM::Counters()[FM::Op::Read];
    EXPECT_FALSE(reader.Get(block)) << "the third cluster is not in the file";
    EXPECT_EQ(FM::Counters()[FM::Op::Read], reads);
}

TEST_F(ClusterStreamTest, OpenReadFailsForClustersBeyondTheFile) {
    const TakeLayout layout{8, 16384};
    Bytes data;
    QVTest::PlaceTake(data, layout, 0, QVTest::PatternBlocks(layout, 10));
    CreateFile(data, kReadMode);
    CSampleBlock block(8);
    {
        CClusterStream reader(8, 16384);
        EXPECT_FALSE(reader.OpenRead(takeData, 1, 10 * 16, 0));
        EXPECT_FALSE(reader.Get(block));
    }
    {
        // A start block past the first cluster of a one-cluster file.
        CClusterStream reader(8, 16384);
        EXPECT_FALSE(reader.OpenRead(takeData, 0, 16, 1024));
        EXPECT_FALSE(reader.Get(block));
    }
    {
        // A block of another width is refused rather than copied short.
        CClusterStream reader(8, 16384);
        ASSERT_TRUE(reader.OpenRead(takeData, 0, 10 * 16, 0));
        CSampleBlock other(16);
        EXPECT_FALSE(reader.Get(other));
        EXPECT_TRUE(reader.Get(block));
        EXPECT_EQ(block.encoded, QVTest::PatternBlock(layout, 0));
    }
    EXPECT_EQ(FileBytes(), data);
}

TEST_F(ClusterStreamTest, AppendStartsAtTheGivenClusterAndReservesTheTakeFirst) {
    const TakeLayout layout{16, 16384};
    const Bytes old(49152, 0xAA);
    CreateFile(old);

    const auto blocks = QVTest::PatternBlocks(layout, 1000);
    CClusterStream writer(16, 16384);
    ASSERT_TRUE(writer.OpenWrite(takeData, 3, 1000));
    EXPECT_EQ(volume.Folder().ReadFile(kFile).size(), 81920u) << "lengthened before the first block";
    CSampleBlock block(16);
    for (const Bytes& bytes : blocks) {
        block.encoded = bytes;
        ASSERT_TRUE(writer.Put(block));
    }
    ASSERT_TRUE(writer.Flush());

    Bytes expected = old;
    QVTest::PlaceTake(expected, layout, 3, blocks);
    EXPECT_EQ(FileBytes(), expected);
}

// Two takes of one import, both reserved before the first block is written
// and then written block by block in turn: they lie one after the other, and
// neither touches the other's clusters, also when the first ends exactly at a
// cluster's used bytes.
class TwoTakes : public ClusterStreamTest, public testing::WithParamInterface<std::tuple<uint8_t, uint32_t>> {};

TEST_P(TwoTakes, LieBackToBack) {
    const TakeLayout layout{std::get<0>(GetParam()), 16384};
    const uint32_t length = std::get<1>(GetParam());
    const Bytes old(16384 + 100, 0x55);  // ends inside a cluster
    CreateFile(old);

    uint16_t first = 0;
    ASSERT_TRUE(QVLib::QV::GetFirstFreeCluster(old.size(), 16384, first));
    ASSERT_EQ(first, 2);
    CClusterStream a(layout.bits, 16384);
    ASSERT_TRUE(a.OpenWrite(takeData, first, length));
    uint16_t second = 0;
    ASSERT_TRUE(QVLib::QV::GetFirstFreeCluster(uint64_t(takeData.stream.Size()), 16384, second));
    EXPECT_EQ(second, first + layout.ClustersFor(length));
    CClusterStream b(layout.bits, 16384);
    ASSERT_TRUE(b.OpenWrite(takeData, second, length));

    CSampleBlock block(layout.bits);
    for (uint32_t i = 0; i < length; ++i) {
        block.encoded = QVTest::PatternBlock(layout, i, 1);
        ASSERT_TRUE(a.Put(block));
        block.encoded = QVTest::PatternBlock(layout, i, 2);
        ASSERT_TRUE(b.Put(block));
    }
    ASSERT_TRUE(a.Flush());
    ASSERT_TRUE(b.Flush());

    Bytes expected = old;
    QVTest::PlaceTake(expected, layout, first, QVTest::PatternBlocks(layout, length, 1));
    QVTest::PlaceTake(expected, layout, second, QVTest::PatternBlocks(layout, length, 2));
    EXPECT_EQ(FileBytes(), expected);
    ExpectBlocks(layout, first, length, 0, length, 1);
    ExpectBlocks(layout, second, length, 0, length, 2);
}

INSTANTIATE_TEST_SUITE_P(Lengths, TwoTakes,
                         testing::Values(std::tuple<uint8_t, uint32_t>{16, 1000},
                                         std::tuple<uint8_t, uint32_t>{16, 1024},
                                         std::tuple<uint8_t, uint32_t>{5, 1638},
                                         std::tuple<uint8_t, uint32_t>{5, 1700}));

TEST_F(ClusterStreamTest, PutAfterTheDeclaredBlocksChangesNothing) {
    const TakeLayout layout{6, 16384};
    CreateFile({});
    for (uint32_t length : {10u, 1364u}) {  // a partly filled and a full last cluster
        SCOPED_TRACE(length);
        CClusterStream writer(6, 16384);
        ASSERT_TRUE(writer.OpenWrite(takeData, 0, length));
        CSampleBlock block(6);
        for (uint32_t i = 0; i < length; ++i) {
            block.encoded = QVTest::PatternBlock(layout, i);
            ASSERT_TRUE(writer.Put(block));
        }
        block.encoded = Bytes(12, 0xEE);
        EXPECT_FALSE(writer.Put(block));
        ASSERT_TRUE(writer.Flush());
        Bytes expected;
        QVTest::PlaceTake(expected, layout, 0, QVTest::PatternBlocks(layout, length));
        EXPECT_EQ(FileBytes(), expected);
        ASSERT_TRUE(takeData.stream.SetSize(0));
    }
}

TEST_F(ClusterStreamTest, OpenWriteRefusesTakesThatWouldOverwriteOrNotFit) {
    const Bytes old(16384 + 1, 0x77);
    CreateFile(old);
    CSampleBlock block(16);
    block.encoded = Bytes(32, 0xEE);
    {
        // Cluster 1 holds the last byte of the file: another take's data.
        CClusterStream writer(16, 16384);
        EXPECT_FALSE(writer.OpenWrite(takeData, 1, 10));
        EXPECT_FALSE(writer.Put(block));
        EXPECT_TRUE(writer.Flush());
    }
    {
        // Cluster numbers end at 65535.
        CClusterStream writer(16, 16384);
        EXPECT_FALSE(writer.OpenWrite(takeData, 65535, 513));
    }
    // Formats that cannot describe take data.
    for (auto [bits, size] : {std::pair<uint8_t, uint32_t>{7, 16384}, {0, 16384}, {16, 63}, {16, 65536}, {16, 0}}) {
        CClusterStream writer(bits, size);
        EXPECT_FALSE(writer.OpenWrite(takeData, 2, 10)) << int(bits) << " bits, cluster " << size;
        EXPECT_FALSE(writer.Put(block));
        CClusterStream reader(bits, size);
        EXPECT_FALSE(reader.OpenRead(takeData, 0, 32, 0)) << int(bits) << " bits, cluster " << size;
    }
    EXPECT_EQ(FileBytes(), old);

    // The last cluster number is still usable (small clusters keep the file small).
    CClusterStream last(16, 64);
    ASSERT_TRUE(last.OpenWrite(takeData, 65535, 2));
    EXPECT_EQ(takeData.stream.Size(), 65536 * 64);
}

TEST_F(ClusterStreamTest, DestroyingAWriterWritesItsPartlyFilledCluster) {
    const TakeLayout layout{4, 16384};
    CreateFile({});
    const auto blocks = QVTest::PatternBlocks(layout, 2048 + 10);
    {
        CClusterStream writer(4, 16384);
        ASSERT_TRUE(writer.OpenWrite(takeData, 0, uint32_t(blocks.size())));
        CSampleBlock block(4);
        for (const Bytes& bytes : blocks) {
            block.encoded = bytes;
            ASSERT_TRUE(writer.Put(block));
        }
    }
    Bytes expected;
    QVTest::PlaceTake(expected, layout, 0, blocks);
    EXPECT_EQ(FileBytes(), expected);
}

TEST_F(ClusterStreamTest, FailedClusterWriteIsReportedAndNeverOverrunsTheBuffer) {
    // Used bytes equal the cluster size at 4 bits: a Put after a failed
    // cluster write must not copy behind the buffer.
    CreateFile({});
    CClusterStream writer(4, 16384);
    ASSERT_TRUE(writer.OpenWrite(takeData, 0, 3 * 2048));
    FM::FailNthCall(FM::Op::Write, 1, FM::dskFulErr);
    CSampleBlock block(4);
    block.encoded = Bytes(8, 0x11);
    for (uint32_t i = 0; i + 1 < 2048; ++i) ASSERT_TRUE(writer.Put(block));
    EXPECT_FALSE(writer.Put(block)) << "the full cluster could not be written";
    EXPECT_FALSE(writer.Put(block));
    EXPECT_FALSE(writer.Flush());
}

TEST_F(ClusterStreamTest, FailedPositioningWritesNothingElsewhere) {
    // Clusters smaller than the stream's window: writer A's cluster is still
    // in the window when writer B positions for its own, and writing that
    // window out fails. B's cluster must not land where A's position was.
    const TakeLayout layout{16, 1024};
    CreateFile({});
    CClusterStream a(16, 1024);
    ASSERT_TRUE(a.OpenWrite(takeData, 0, 64));
    CClusterStream b(16, 1024);
    ASSERT_TRUE(b.OpenWrite(takeData, 2, 64));
    CSampleBlock block(16);
    for (uint32_t i = 0; i < 32; ++i) {
        block.encoded = QVTest::PatternBlock(layout, i, 1);
        ASSERT_TRUE(a.Put(block));
    }
    for (uint32_t i = 0; i + 1 < 32; ++i) {
        block.encoded = QVTest::PatternBlock(layout, i, 2);
        ASSERT_TRUE(b.Put(block));
    }
    FM::FailNthCall(FM::Op::Write, 1, FM::ioErr);
    block.encoded = QVTest::PatternBlock(layout, 31, 2);
    EXPECT_FALSE(b.Put(block));

    takeData.stream.Clear();
    Bytes expected;
    QVTest::PlaceTake(expected, layout, 0, QVTest::PatternBlocks(layout, 32, 1));
    expected.resize(4 * 1024, 0);
    EXPECT_EQ(FileBytes(), expected);
}

TEST_F(ClusterStreamTest, FailedClusterReadSkipsNoCluster) {
    const TakeLayout layout{16, 4096};
    Bytes data;
    QVTest::PlaceTake(data, layout, 0, QVTest::PatternBlocks(layout, 3 * 128));
    CreateFile(data, kReadMode);

    CClusterStream reader(16, 4096);
    ASSERT_TRUE(reader.OpenRead(takeData, 0, 3 * 128 * 32, 0));
    CSampleBlock block(16);
    for (uint32_t b = 0; b < 128; ++b) ASSERT_TRUE(reader.Get(block));
    FM::FailNthCall(FM::Op::Read, 1, FM::ioErr);
    EXPECT_FALSE(reader.Get(block));
    takeData.stream.Clear();
    ASSERT_TRUE(reader.Get(block));
    EXPECT_EQ(block.encoded, QVTest::PatternBlock(layout, 128));
}

}  // namespace
