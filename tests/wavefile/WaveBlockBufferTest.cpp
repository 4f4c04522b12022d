// Samples that WriteBlock takes wait in the wave file and reach the stream
// in large runs: the file holds the bytes sample-by-sample writing gives,
// and every failure still shows, at the block or at the close.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "WaveTestUtil.h"
#include "platform/filemanager/FileManager.h"
#include "wavefile/RiffWaveFile.h"

namespace {

using namespace QVTest;
using QVLib::QV::CreateWaveFile;

struct KindLayout {
    WaveKind kind;
    size_t headerSize;
    bool bigEndian;
};
constexpr KindLayout kKinds[] = {
    {WaveKind::Wav, 46, false}, {WaveKind::WavBext, 912, false}, {WaveKind::Aiff, 54, true}};
// Mono blocks that fill the wave file's buffer (256 KiB).
constexpr uint32_t kBufferBlocks = 8192;

int16_t SampleAt(uint32_t block, uint32_t frame, uint16_t channel, int seed) {
    return int16_t((block * 16 + frame) * 37 + channel * 1001 + seed * 7919 - 20000);
}

class WaveBlockBufferTest : public WaveFileTest {
protected:
    void SetUp() override { FM::ResetTestSeams(); }
    void TearDown() override {
        FM::ResetTestSeams();
        EXPECT_EQ(FM::OpenForkCount(), 0);
    }

    struct Blocks {
        std::vector<std::unique_ptr<CSampleBlock>> owned;
        std::vector<CSampleBlock*> pointers;
        explicit Blocks(uint16_t channels) {
            for (uint16_t c = 0; c < channels; ++c) {
                owned.push_back(std::make_unique<CSampleBlock>(16));
                pointers.push_back(owned.back().get());
            }
        }
        const std::vector<CSampleBlock*>& Fill(uint32_t block, int seed) {
            for (uint16_t c = 0; c < owned.size(); ++c)
                for (uint32_t f = 0; f < 16; ++f) owned[c]->samples[f] = SampleAt(block, f, c, seed);
            return pointers;
        }
    };

    // The bytes of blocks [first, end) written sample by sample in the
    // file's order.
    static Bytes Expected(uint32_t first, uint32_t end, uint16_t channels, bool bigEndian, int seed) {
        Bytes out;
        out.reserve(size_t(end - first) * channels * 32);
        for (uint32_t b = first; b < end; ++b)
            for (uint32_t f = 0; f < 16; ++f)
                for (uint16_t c = 0; c < channels; ++c) {
                    const uint16_t v = uint16_t(SampleAt(b, f, c, seed));
                    out.push_back(uint8_t(bigEndian ? v >> 8 : v & 0xFF));
                    out.push_back(uint8_t(bigEndian ? v & 0xFF : v >> 8));
                }
        return out;
    }
};

TEST_F(WaveBlockBufferTest, FilesHoldTheSamplesInOrderAcrossBufferBounds) {
    struct Case {
        uint16_t channels;
        uint32_t blocks;
    };
    const Case cases[] = {
        {1, 1},    {1, kBufferBlocks}, {1, kBufferBlocks + 1}, {2, kBufferBlocks / 2 + 1}, {2, kBufferBlocks + 7},
        {3, 3000},  // three channels do not divide the buffer
    };
    for (const auto& k : kKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "kind " << k.kind << ", " << c.channels << " channels, " << c.blocks << " blocks");
            auto file = CreateWaveFile(k.kind);
            ASSERT_TRUE(file->Open(Vol(), Path("o"), IWaveFile::kModeWrite));
            ASSERT_TRUE(file->SeekData(0));
            Blocks blocks(c.channels);
            bool written = true;
            for (uint32_t b = 0; b < c.blocks; ++b) written = file->WriteBlock(blocks.Fill(b, 1)) && written;
            ASSERT_TRUE(written);
            ASSERT_TRUE(file->Close());
            const Bytes bytes = Get("o");
            ASSERT_EQ(bytes.size(), k.headerSize + size_t(c.blocks) * c.channels * 32);
            EXPECT_EQ(Bytes(bytes.begin() + long(k.headerSize), bytes.end()),
                      Expected(0, c.blocks, c.channels, k.bigEndian, 1));
        }
    }
}

// Full buffers go out up to a boundary in the file and keep the bytes
// behind it for the next: over many buffers, after a positioning to an odd
// sample offset too, the file holds the samples in order.
TEST_F(WaveBlockBufferTest, ManyBuffersFromAnyOffsetHoldTheSamplesInOrder) {
    struct Case {
        uint16_t channels;
        uint32_t blocks;
        uint32_t seekBytes;  // SeekData before the blocks
    };
    const Case cases[] = {
        {1, 4 * kBufferBlocks + 5, 0},     {1, 3 * kBufferBlocks, 2}, {2, 2 * kBufferBlocks + 3, 0},
        {2, kBufferBlocks + 1, 4096 - 46}, {3, 2 * kBufferBlocks, 0},
    };
    for (const auto& k : kKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "kind " << k.kind << ", " << c.channels << " channels, " << c.blocks
                                            << " blocks from " << c.seekBytes);
            auto file = CreateWaveFile(k.kind);
            ASSERT_TRUE(file->Open(Vol(), Path("m"), IWaveFile::kModeWrite));
            ASSERT_TRUE(file->SeekData(c.seekBytes));
            Blocks blocks(c.channels);
            for (uint32_t b = 0; b < c.blocks; ++b) ASSERT_TRUE(file->WriteBlock(blocks.Fill(b, 4))) << b;
            ASSERT_TRUE(file->Close());
            const Bytes bytes = Get("m");
            const size_t first = k.headerSize + c.seekBytes;
            ASSERT_EQ(bytes.size(), first + size_t(c.blocks) * c.channels * 32);
            EXPECT_EQ(Bytes(bytes.begin() + long(first), bytes.end()),
                      Expected(0, c.blocks, c.channels, k.bigEndian, 4));
        }
    }
}

// The inline copy of a mono block in the host's order and the general path
// write the same file, across the buffer's bounds and after an odd offset.
TEST_F(WaveBlockBufferTest, MonoBlocksWriteTheSameFileThroughEitherPath) {
    for (uint32_t seekBytes : {0u, 2u}) {
        SCOPED_TRACE(seekBytes);
        Bytes written[2];
        for (bool generalPathOnly : {false, true}) {
            QVLib::QV::CRiffWaveFile file(false);
            ASSERT_TRUE(file.Open(Vol(), Path("p"), IWaveFile::kModeWrite));
            ASSERT_TRUE(file.SeekData(seekBytes));
            Blocks blocks(1);
            for (uint32_t b = 0; b < 2 * kBufferBlocks + 3; ++b) {
                const auto& fill = blocks.Fill(b, 5);
                ASSERT_TRUE(generalPathOnly ? file.WriteBlockAny(fill) : file.WriteBlock(fill)) << b;
            }
            ASSERT_TRUE(file.Close());
            written[generalPathOnly] = Get("p");
        }
        EXPECT_EQ(written[0].size(), 46 + seekBytes + (2 * kBufferBlocks + 3) * 32);
        EXPECT_TRUE(written[0] == written[1]);
    }
}

// Positioning hands the held samples over first: they land where they
// were written, and what follows lands at the new position.
TEST_F(WaveBlockBufferTest, HeldSamplesGoOutBeforeTheStreamMoves) {
    for (const auto& k : kKinds) {
        SCOPED_TRACE(k.kind);
        auto file = CreateWaveFile(k.kind);
        ASSERT_TRUE(file->Open(Vol(), Path("s"), IWaveFile::kModeWrite));
        ASSERT_TRUE(file->SeekData(0));
        Blocks blocks(2);
        for (uint32_t b = 0; b < 10; ++b) ASSERT_TRUE(file->WriteBlock(blocks.Fill(b, 1)));
        ASSERT_TRUE(file->SeekData(0));
        for (uint32_t b = 0; b < 4; ++b) ASSERT_TRUE(file->WriteBlock(blocks.Fill(b, 2)));
        ASSERT_TRUE(file->Close());
        Bytes expected = Expected(0, 4, 2, k.bigEndian, 2);
        const Bytes rest = Expected(4, 10, 2, k.bigEndian, 1);
        expected.insert(expected.end(), rest.begin(), rest.end());
        const Bytes written = Get("s");
        ASSERT_EQ(written.size(), k.headerSize + 10 * 64);
        EXPECT_EQ(Bytes(written.begin() + long(k.headerSize), written.end()), expected);
    }
}

// Opening another file hands the held samples to the first one; a failure
// before does not follow the object to the next file.
TEST_F(WaveBlockBufferTest, OpeningAgainFinishesTheFirstFile) {
    auto file = CreateWaveFile(WaveKind::Wav);
    ASSERT_TRUE(file->Open(Vol(), Path("a"), IWaveFile::kModeWrite));
    ASSERT_TRUE(file->SeekData(0));
    Blocks blocks(1);
    FM::FailNthCall(FM::Op::Write, 1, FM::ioErr);
    for (uint32_t b = 0; b < kBufferBlocks - 1; ++b) ASSERT_TRUE(file->WriteBlock(blocks.Fill(b, 1)));
    EXPECT_FALSE(file->WriteBlock(blocks.Fill(kBufferBlocks - 1, 1)));
    for (uint32_t b = 0; b < 3; ++b) ASSERT_TRUE(file->WriteBlock(blocks.Fill(b, 2)));
    ASSERT_TRUE(file->Open(Vol(), Path("b"), IWaveFile::kModeWrite));
    const Bytes first = Get("a");
    ASSERT_GE(first.size(), 46u + 3 * 32);
    EXPECT_EQ(Bytes(first.begin() + 46 + 2048, first.begin() + 46 + 2048 + 3 * 32), Expected(0, 3, 1, false, 2));
    ASSERT_TRUE(file->SeekData(0));
    ASSERT_TRUE(file->WriteBlock(blocks.Fill(0, 3)));
    EXPECT_TRUE(file->Close());
    const Bytes second = Get("b");
    EXPECT_EQ(Bytes(second.begin() + 46, second.end()), Expected(0, 1, 1, false, 3));
}

struct Fault {
    const char* what;
    uint32_t blocksBefore;  // written successfully before the failure is armed
    FM::OSErr error;
    int64_t partial;
    uint32_t failingBlock;  // the WriteBlock (from 0 after arming) that reports it; none: at Close
};
constexpr uint32_t kAtClose = UINT32_MAX;

TEST_F(WaveBlockBufferTest, FailuresShowAtTheBlockThatFillsTheBufferOrAtClose) {
    const Fault faults[] = {
        {"first run fails", 0, FM::ioErr, -1, kBufferBlocks - 1},
        {"first run short, reported as success", 0, FM::noErr, 3000, kBufferBlocks - 1},
        {"first run hits a full card", 0, FM::dskFulErr, 10000, kBufferBlocks - 1},
        {"second run fails", kBufferBlocks, FM::ioErr, 100, kBufferBlocks - 1},
        {"held samples fail at close", 0, FM::ioErr, -1, kAtClose},
        {"held samples after a run fail at close", kBufferBlocks + 52, FM::ioErr, -1, kAtClose},
        {"third run fails", 2 * kBufferBlocks, FM::ioErr, -1, kBufferBlocks - 1},
        {"third run short", 2 * kBufferBlocks, FM::noErr, 5000, kBufferBlocks - 1},
        {"held samples after two runs fail at close", 2 * kBufferBlocks + 1, FM::ioErr, -1, kAtClose},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.what);
        auto file = CreateWaveFile(WaveKind::Wav);
        ASSERT_TRUE(file->Open(Vol(), Path("f"), IWaveFile::kModeWrite));
        ASSERT_TRUE(file->SeekData(0));
        Blocks blocks(1);
        for (uint32_t b = 0; b < f.blocksBefore; ++b) ASSERT_TRUE(file->WriteBlock(blocks.Fill(b, 1)));
        FM::FailNthCall(FM::Op::Write, 1, f.error, f.partial);
        const uint32_t more = f.failingBlock == kAtClose ? 100 : f.failingBlock + 1;
        for (uint32_t b = 0; b < more; ++b) {
            const bool ok = file->WriteBlock(blocks.Fill(f.blocksBefore + b, 1));
            EXPECT_EQ(ok, b != f.failingBlock) << "block " << b;
        }
        EXPECT_FALSE(file->Close());
        FM::ResetTestSeams();
    }
}

// Runs of blocks that the caller lays out write the file that block after
// block writes, in the same platform writes after the same blocks: in the
// windows that the file's runs give (as the export writes) and in pieces of
// any size, with room in front of them for the held samples or without.
TEST_F(WaveBlockBufferTest, RunsWriteWhatBlocksWrite) {
    constexpr uint32_t kBlocks = 2 * kBufferBlocks + 17;
    for (const auto& k : kKinds) {
        for (uint16_t channels : {1, 2, 3}) {
            const uint32_t blockBytes = channels * 32u;
            // Block by block: the file, and the platform writes made up to
            // the end of each block.
            std::vector<uint64_t> writesAfter;
            {
                auto file = CreateWaveFile(k.kind);
                ASSERT_TRUE(file->Open(Vol(), Path("b"), IWaveFile::kModeWrite));
                ASSERT_TRUE(file->SeekData(0));
                Blocks blocks(channels);
                FM::ResetCounters();
                for (uint32_t b = 0; b < kBlocks; ++b) {
                    ASSERT_TRUE(file->WriteBlock(blocks.Fill(b, 6)));
                    writesAfter.push_back(FM::Counters()[FM::Op::Write]);
                }
                ASSERT_TRUE(file->Close());
            }
            const Bytes expected = Get("b");
            const Bytes samples = Expected(0, kBlocks, channels, k.bigEndian, 6);
            for (bool windows : {true, false}) {
                for (size_t lead : {size_t(4096), size_t(0)}) {
                    SCOPED_TRACE(testing::Message()
                                 << "kind " << k.kind << ", " << channels << " channels, "
                                 << (windows ? "the file's runs" : "odd pieces") << ", lead " << lead);
                    auto file = CreateWaveFile(k.kind);
                    ASSERT_TRUE(file->Open(Vol(), Path("r"), IWaveFile::kModeWrite));
                    ASSERT_TRUE(file->SeekData(0));
                    const uint32_t pieces[] = {1, 7, 5000, kBufferBlocks + 1};
                    FM::ResetCounters();
                    uint32_t done = 0;
                    for (size_t i = 0; done < kBlocks; ++i) {
                        uint32_t n = windows ? (i == 0 ? file->RunRoom(blockBytes) : file->RunBlocks(blockBytes))
                                             : pieces[i % 4];
                        n = std::min(n, kBlocks - done);
                        Bytes piece(lead);
                        piece.insert(piece.end(), samples.begin() + long(done) * blockBytes,
                                     samples.begin() + long(done + n) * blockBytes);
                        ASSERT_TRUE(file->WriteRun(piece.data() + lead, lead, n, blockBytes));
                        done += n;
                        // A window that fills a run of one or two channels
                        // has made the writes that its last block made.
                        if (windows && channels != 3) {
                            EXPECT_EQ(FM::Counters()[FM::Op::Write], writesAfter[done - 1]) << "after " << done;
                        }
                    }
                    ASSERT_TRUE(file->Close());
                    EXPECT_TRUE(Get("r") == expected);
                }
            }
        }
    }
}

// A write that fails shows in the window whose last block filled the run,
// as at that block with WriteBlock.
TEST_F(WaveBlockBufferTest, ARunThatFailsShowsInTheWindowThatFilledIt) {
    for (uint16_t channels : {1, 2}) {
        for (uint64_t failing : {1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, write " << failing);
            auto file = CreateWaveFile(WaveKind::Wav);
            ASSERT_TRUE(file->Open(Vol(), Path("w"), IWaveFile::kModeWrite));
            ASSERT_TRUE(file->SeekData(0));
            const uint32_t blockBytes = channels * 32u;
            const Bytes samples = Expected(0, 4 * kBufferBlocks, channels, false, 7);
            FM::ResetCounters();
            FM::FailNthCall(FM::Op::Write, failing, FM::ioErr);
            // The first run goes out in two writes (up to the window
            // boundary, then the window), each later one in one.
            const uint32_t failingWindow = failing <= 2 ? 0 : uint32_t(failing - 2);
            uint32_t done = 0;
            for (uint32_t i = 0; i < 4; ++i) {
                const uint32_t n = i == 0 ? file->RunRoom(blockBytes) : file->RunBlocks(blockBytes);
                Bytes piece(samples.begin() + long(done) * blockBytes, samples.begin() + long(done + n) * blockBytes);
                const bool ok = file->WriteRun(piece.data(), 0, n, blockBytes);
                EXPECT_EQ(ok, i != failingWindow) << "window " << i;
                if (!ok) break;
                done += n;
            }
            EXPECT_FALSE(file->Close());
            FM::ResetTestSeams();
        }
    }
}

}  // namespace
