// The import's runs against its block-by-block path on the same files: the
// take data they leave, the blocks Update is asked for and how they end, at
// every width, for mono and stereo WAV and AIFF files into one to three
// takes, with a last block that the file fills only in part, a cancel and a
// file cut short.
#include "card/ImportRuns.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "card/ConverterCore.h"
#include "card/TakeDataFile.h"
#include "card/TakeDataWriter.h"
#include "card/TakeEventTable.h"
#include "card/WaveReader.h"
#include "codec/SampleBlock.h"
#include "support/ImportCard.h"
#include "support/MusicSignal.h"
#include "support/WaveFileWriter.h"

using namespace QVLib::QV;
using namespace QVTest;

namespace {

struct Case {
    const char* what;
    uint8_t modeCode;
    uint16_t channels;
    bool aiff;
    std::vector<uint8_t> selection;
    uint32_t frames;
    int64_t cancelAt;  // the block whose Update cancels, or -1
    uint64_t cutTo;    // the file's length after it was written, or 0
};

struct Outcome {
    CTakeRunWriter::End end = CTakeRunWriter::End::Written;
    std::vector<uint32_t> updates;
    std::optional<Bytes> takeData;
};

class Recorder : public IProgressUI {
public:
    explicit Recorder(int64_t cancelAt) : mCancelAt(cancelAt) {}
    void Begin(const BlockRange&) override {}
    bool Update(uint32_t position) override {
        updates.push_back(position);
        return int64_t(position) != mCancelAt;
    }
    void SetTitle(const std::string&) override {}
    std::vector<uint32_t> updates;

private:
    int64_t mCancelAt;
};

// The takes written as the import writes them, through the runs or block by
// block, into take data that holds two clusters already.
Outcome Import(const Case& c, bool runs) {
    ImportSongSpec spec;
    spec.modeCode = c.modeCode;
    ImportCard card(spec);
    const std::vector<int16_t> samples = MusicSignal(c.channels, c.frames, 3);
    if (c.aiff) {
        AiffSpec aiff;
        aiff.channels = int16_t(c.channels);
        aiff.samples = samples;
        card.AddSource("in", MakeAiff(aiff));
    } else {
        WavSpec wav;
        wav.channels = c.channels;
        wav.samples = samples;
        card.AddSource("in", MakeWav(wav));
    }
    CConverterCore core;
    Outcome out;
    if (!card.Prepare(core, "in", c.selection)) {
        ADD_FAILURE() << "the song or the file did not open: error " << core.lastError;
        return out;
    }
    if (c.cutTo != 0) std::filesystem::resize_file(card.SourceHostPath("in"), c.cutTo);
    const CTakeEventTable& song = *core.song;
    const uint8_t bits = song.GetBitsPerSample();
    const BlockRange segment = *core.segment;

    CTakeDataFile takeData;
    EXPECT_TRUE(takeData.OpenForAppend(song));
    std::vector<std::unique_ptr<CTakeDataWriter>> writers;
    for (size_t i = 0; i < c.selection.size(); ++i)
        writers.push_back(std::make_unique<CTakeDataWriter>(song, *takeData.GetStream(), segment.end - segment.first));
    CWaveReader reader(*core.wave, segment);
    std::vector<std::unique_ptr<CSampleBlock>> owned;
    std::vector<CSampleBlock*> channelBlocks;
    for (uint16_t ch = 0; ch < c.channels; ++ch) {
        if (ch < c.selection.size()) owned.push_back(std::make_unique<CSampleBlock>(bits));
        channelBlocks.push_back(ch < c.selection.size() ? owned.back().get() : nullptr);
    }
    Recorder progress(c.cancelAt);
    if (runs) {
        EXPECT_TRUE(CTakeRunWriter::Serves(reader, c.channels, writers.size(), bits, song.clusterSize));
        out.end = CTakeRunWriter(reader, writers, c.channels, bits, song.clusterSize, &progress).Write(segment);
    } else {
        out.end = WriteTakesBlockByBlock(reader, channelBlocks, writers, &progress, segment);
    }
    if (out.end == CTakeRunWriter::End::Written) {
        for (auto& writer : writers) EXPECT_TRUE(writer->Flush());
    }
    writers.clear();
    takeData.SetFinished(true);
    EXPECT_TRUE(takeData.Close());
    out.updates = progress.updates;
    out.takeData = card.ReadSongFiles().takeData;
    return out;
}

// Blocks of a run at 16384-byte clusters: 16 clusters of the width's blocks.
constexpr uint32_t RunBlocks(uint8_t modeCode) {
    constexpr uint32_t perCluster[] = {512, 1024, 1364, 1638, 2048};
    return 16 * perCluster[modeCode];
}

TEST(ImportRunsTest, RunsWriteWhatBlocksWrite) {
    // clang-format off
    const Case cases[] = {
        {"16 bits, mono, over two runs", 0, 1, false, {0}, (2 * RunBlocks(0) + 700) * 16 + 5, -1, 0},
        {"8 bits, mono, over two runs", 1, 1, false, {0}, (2 * RunBlocks(1) + 1) * 16 + 15, -1, 0},
        {"6 bits, mono, over two runs", 2, 1, false, {0}, (2 * RunBlocks(2) + 1000) * 16, -1, 0},
        {"5 bits, mono, over two runs", 3, 1, false, {0}, (2 * RunBlocks(3) + 3) * 16 + 1, -1, 0},
        {"4 bits, mono, over two runs", 4, 1, false, {0}, (2 * RunBlocks(4) + 2047) * 16 + 9, -1, 0},
        {"8 bits, a whole number of clusters", 1, 1, false, {0}, 4 * 1024 * 16, -1, 0},
        {"8 bits, stereo into two takes", 1, 2, false, {0, 9}, (RunBlocks(1) + 3001) * 16 + 7, -1, 0},
        {"16 bits, stereo AIFF into three takes", 0, 2, true, {0, 8, 17}, (RunBlocks(0) + 3001) * 16 + 3, -1, 0},
        {"4 bits, mono into two takes", 4, 1, false, {2, 3}, 5000 * 16 + 11, -1, 0},
        {"6 bits, three channels into two takes", 2, 3, false, {0, 1}, 4000 * 16 + 2, -1, 0},
        {"a cancel in the second run", 1, 2, false, {0, 9}, (RunBlocks(1) + 3001) * 16, RunBlocks(1) + 17, 0},
        {"a cancel at the first block", 0, 1, false, {0}, 3001 * 16, 0, 0},
        {"a file cut short in the second run", 1, 2, false, {0, 9}, (RunBlocks(1) + 3001) * 16, -1,
         46 + (uint64_t(RunBlocks(1)) + 1234) * 64 + 10},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome blocks = Import(c, false);
        const Outcome runs = Import(c, true);
        EXPECT_EQ(runs.end, blocks.end);
        EXPECT_TRUE(runs.updates == blocks.updates) << runs.updates.size() << " and " << blocks.updates.size();
        if (blocks.end == CTakeRunWriter::End::Written) {
            EXPECT_TRUE(runs.takeData == blocks.takeData);
        }
    }
}

}  // namespace
