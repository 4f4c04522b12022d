// The import's wave reader on its own: the blocks it hands out for a range
// that starts inside the file or runs past its end, and a file it cannot
// open. The import itself only ever reads the whole file as its range.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "card/WaveFileProbe.h"
#include "card/WaveReader.h"
#include "codec/SampleBlock.h"
#include "platform/filemanager/FileManager.h"
#include "support/TestVolume.h"
#include "support/WaveFileWriter.h"
#include "wavefile/WaveFileInfo.h"

using namespace QVLib::QV;
using namespace QVTest;

namespace {

class WaveReaderTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(FM::OpenForkCount(), 0) << "a file was left open"; }

    // Writes a stereo WAV of `frames` frames and describes it as the probe
    // does; returns the interleaved samples.
    std::vector<int16_t> AddStereo(uint32_t frames) {
        WavSpec wav;
        wav.channels = 2;
        wav.samples = TestSignal(2, frames, 7);
        volume.Folder().WriteFile("in.wav", MakeWav(wav));
        info = std::make_unique<CWaveFileInfo>(volume.Ref(), volume.Name() + ":in.wav", WaveKind::Unknown);
        EXPECT_TRUE(ProbeWaveFile(*info));
        return wav.samples;
    }

    // Channel 0 of frame f, or 0 past the file's last frame.
    static int16_t Left(const std::vector<int16_t>& samples, uint64_t f) {
        return 2 * f < samples.size() ? samples[2 * f] : int16_t(0);
    }

    TestVolume volume;
    std::unique_ptr<CWaveFileInfo> info;
};

TEST_F(WaveReaderTest, ARangeInsideAndPastTheFile) {
    // Three blocks, the last holding 3 frames; the range starts at block 1
    // and runs two blocks past the file.
    const std::vector<int16_t> samples = AddStereo(2 * 16 + 3);
    CSampleBlock left(16);
    // Channel 1 is read and discarded.
    const std::vector<CSampleBlock*> blocks = {&left, nullptr};
    {
        CWaveReader reader(*info, BlockRange(1, 5));
        ASSERT_TRUE(reader.HasFile());
        for (uint32_t b = 1; b < 5; ++b) {
            SCOPED_TRACE("block " + std::to_string(b));
            ASSERT_TRUE(reader.ReadBlock(blocks));
            for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(left.samples[i], Left(samples, b * 16 + i)) << i;
            // The linear block is packed from its samples, least significant
            // byte first.
            EXPECT_EQ(left.encoded[2], uint8_t(uint16_t(left.samples[1]) & 0xFF));
            EXPECT_EQ(left.encoded[3], uint8_t(uint16_t(left.samples[1]) >> 8));
        }
        EXPECT_FALSE(reader.ReadBlock(blocks)) << "past the range";
    }
}

TEST_F(WaveReaderTest, CompressedBlocksCarryOnFromBlockToBlock) {
    const std::vector<int16_t> samples = AddStereo(4 * 16);
    CSampleBlock left(8), right(8);
    CWaveReader reader(*info, BlockRange(0, 4));
    CBlockEncoder encoder;
    int32_t carry[2] = {0, 0};
    for (uint32_t b = 0; b < 4; ++b) {
        SCOPED_TRACE("block " + std::to_string(b));
        ASSERT_TRUE(reader.ReadBlock({&left, &right}));
        for (int c = 0; c < 2; ++c) {
            int16_t channel[16];
            for (uint32_t i = 0; i < 16; ++i) channel[i] = samples[2 * (b * 16 + i) + c];
            uint8_t expected[16];
            carry[c] = encoder.EncodeBlock(channel, expected, carry[c], 8);
            const CSampleBlock& block = c == 0 ? left : right;
            EXPECT_EQ(block.carry, carry[c]);
            EXPECT_EQ(std::vector<uint8_t>(block.encoded.begin(), block.encoded.begin() + 16),
                      std::vector<uint8_t>(expected, expected + 16));
        }
    }
}

TEST_F(WaveReaderTest, AFileThatDoesNotOpenGivesNoBlocks) {
    AddStereo(3 * 16);
    info->path = volume.Name() + ":gone.wav";
    CSampleBlock left(16), right(16);
    CWaveReader reader(*info, BlockRange(0, 3));
    EXPECT_FALSE(reader.HasFile());
    EXPECT_FALSE(reader.ReadBlock({&left, &right}));
}

}  // namespace
