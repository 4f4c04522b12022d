// The track reader against the playback rules: regions, minimum lengths,
// fades, the carry between takes, and take data that cannot be read.
#include <gtest/gtest.h>

#include <memory>

#include "card/ConverterCore.h"
#include "card/TakeDataFile.h"
#include "card/TakeEventTable.h"
#include "card/TrackReader.h"
#include "card/TrackRuns.h"
#include "codec/SampleBlock.h"
#include "support/CardWriter.h"
#include "support/ExportSong.h"
#include "support/TakeDataImage.h"
#include "support/TestVolume.h"

namespace {

using QVLib::QV::BlockRange;
using QVLib::QV::CSampleBlock;
using QVLib::QV::CTakeDataFile;
using QVLib::QV::CTakeEventTable;
using QVLib::QV::CTrackReader;
using QVTest::SongSpec;
using QVTest::TakeDataImage;

struct ReadResult {
    std::vector<int16_t> samples;
    uint32_t delivered = 0;     // blocks delivered before the first false
    bool refusedAtEnd = false;  // ReadBlock at the segment's end gave false
};

class TrackReaderTest : public ::testing::Test {
protected:
    // Puts the take data into the song's folder and opens it as the export does.
    void Load(const SongSpec& spec, const TakeDataImage& data) {
        song = spec;
        file.reset();
        QVTest::WriteSong(volume, spec, data);
        core.volume = volume.Ref();
        core.folder = QVTest::kCardFolder;
        QVTest::OpenSong(core, spec.songNumber);
        table = core.song.get();
        ASSERT_NE(table, nullptr);
        file = std::make_unique<CTakeDataFile>();
        ASSERT_TRUE(file->OpenForRead(*table));
    }

    // Reads through ReadBlock, or through its general path alone.
    ReadResult Read(uint8_t slot, const BlockRange& segment, bool generalPathOnly = false) {
        ReadResult r;
        CSampleBlock block(table->GetBitsPerSample());
        CTrackReader reader(table, file->GetStream(), slot, segment);
        auto read = [&] { return generalPathOnly ? reader.ReadBlockAny(block) : reader.ReadBlock(block); };
        for (uint32_t p = segment.first; p < segment.end; ++p) {
            if (!read()) return r;
            r.samples.insert(r.samples.end(), block.samples.begin(), block.samples.end());
            ++r.delivered;
        }
        r.refusedAtEnd = !read();
        return r;
    }

    // Reads through a run reader, planning `window` blocks at a time and
    // rendering them, as the export does; the blocks delivered end at the
    // block that fails.
    ReadResult ReadRuns(uint8_t slot, const BlockRange& segment, uint32_t window) {
        ReadResult r;
        QVLib::QV::CTrackRunReader reader(table, file->GetStream(), slot, segment);
        int32_t carry = 0;
        std::vector<QVLib::QV::TrackStep> steps;
        uint32_t index = 0;
        for (uint32_t first = segment.first; first < segment.end && !reader.Failed(); first += window, ++index) {
            const uint32_t end = std::min(first + window, segment.end);
            steps.clear();
            reader.Plan(end, index, steps);
            std::vector<int16_t> samples(size_t(end - first) * 16, 0x5555);
            QVLib::QV::RenderTrackSteps(steps, first, table->GetBitsPerSample(), samples.data(), carry);
            const uint32_t delivered = (reader.Failed() ? reader.Position() : end) - first;
            r.samples.insert(r.samples.end(), samples.begin(), samples.begin() + ptrdiff_t(delivered) * 16);
            r.delivered += delivered;
            reader.Release(index);
        }
        return r;
    }

    void ExpectAsRules(uint8_t slot, const BlockRange& segment, const TakeDataImage& data) {
        const ReadResult r = Read(slot, segment);
        ASSERT_EQ(r.delivered, segment.end - segment.first);
        EXPECT_TRUE(r.refusedAtEnd);
        const std::vector<int16_t> expected = QVTest::ExpectedTrack(song, data, slot, segment);
        ASSERT_EQ(r.samples.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(r.samples[i], expected[i]) << "sample " << i << " (block " << segment.first + i / 16 << ")";
    }

    QVTest::TestVolume volume;
    SongSpec song;
    QVLib::QV::CConverterCore core;
    const CTakeEventTable* table = nullptr;
    std::unique_ptr<CTakeDataFile> file;
};

bool AllZero(const std::vector<int16_t>& s, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (s[i] != 0) return false;
    return true;
}

TEST_F(TrackReaderTest, TrackWithoutTakesIsSilenceAndTheSegmentEndIsRefused) {
    TakeDataImage data(16, 16384);
    const uint16_t take = data.AddTake(QVTest::TakeSignal(4000, 1));
    Load({.takes = {{.slot = 9, .position = 0, .length = 4000, .take = take}}}, data);
    const ReadResult r = Read(8, {0, 50});
    EXPECT_EQ(r.delivered, 50u);
    EXPECT_TRUE(AllZero(r.samples, 0, r.samples.size()));
    EXPECT_TRUE(r.refusedAtEnd);
    // A slot beyond the song's virtual tracks reads as silence too.
    EXPECT_EQ(Read(200, {0, 5}).delivered, 5u);
}

// Takes shorter than one second play as silence; the minimum itself plays.
TEST_F(TrackReaderTest, MinimumTakeLengthPerRate) {
    struct Case {
        uint8_t rateCode;
        uint32_t length;
        bool plays;
    };
    const Case cases[] = {{0, 2999, false}, {0, 3000, true},  {1, 2755, false},
                          {1, 2756, true},  {2, 1999, false}, {2, 2000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate code " << int(c.rateCode) << ", " << c.length << " blocks");
        TakeDataImage data(16, 16384);
        const uint16_t take = data.AddTake(QVTest::TakeSignal(c.length, 3));
        Load({.rateCode = c.rateCode, .takes = {{.slot = 0, .position = 5, .length = c.length, .take = take}}}, data);
        const BlockRange segment{0, 5 + c.length + 3};
        const ReadResult r = Read(0, segment);
        ASSERT_EQ(r.delivered, segment.end);
        EXPECT_EQ(!AllZero(r.samples, 0, r.samples.size()), c.plays);
        ExpectAsRules(0, segment, data);
    }
}

TEST_F(TrackReaderTest, InactiveTakeIsSilence) {
    TakeDataImage data(16, 16384);
    const uint16_t take = data.AddTake(QVTest::TakeSignal(3000, 4));
    Load({.takes = {{.slot = 0, .position = 0, .length = 3000, .take = take, .flags = 0x20}}}, data);
    const ReadResult r = Read(0, {0, 3000});
    ASSERT_EQ(r.delivered, 3000u);
    EXPECT_TRUE(AllZero(r.samples, 0, r.samples.size()));
}

// At 44.1 kHz the fades span 256 samples: sample i of a take gets gain
// i / 256, the last sample 1 / 256, and products truncate toward zero.
TEST_F(TrackReaderTest, FadesAtBothEndsOfATake) {
    TakeDataImage data(16, 16384);
    const uint16_t take = data.AddTake(std::vector<int16_t>(2756 * 16, -1001));
    Load({.rateCode = 1, .takes = {{.slot = 3, .position = 10, .length = 2756, .take = take}}}, data);
    const ReadResult r = Read(3, {10, 10 + 2756});
    ASSERT_EQ(r.delivered, 2756u);
    const std::vector<int16_t>& s = r.samples;
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(s[1], -3);      // -1001 / 256 = -3.9: toward zero, not -4
    EXPECT_EQ(s[128], -500);  // -500.5
    EXPECT_EQ(s[255], -997);
    EXPECT_EQ(s[256], -1001);
    EXPECT_EQ(s[s.size() - 257], -1001);
    EXPECT_EQ(s[s.size() - 256], -1001);  // gain 256 / 256
    EXPECT_EQ(s[s.size() - 255], -997);
    EXPECT_EQ(s.back(), -3);  // gain 1 / 256, never 0
    ExpectAsRules(3, {0, 2800}, data);
}

// Abutting takes fade out and in, and the second decodes on from the
// first's last sample; after silence the decoder starts from 0.
TEST_F(TrackReaderTest, CompressedTakesCarryOnOnlyWhenTheyAbut) {
    for (uint8_t mode : {1, 4}) {
        SCOPED_TRACE(testing::Message() << "mode code " << int(mode));
        TakeDataImage data(QVTest::BitsOfMode(mode), 16384);
        const uint16_t a = data.AddTake(QVTest::TakeSignal(3000, 5));
        // A quiet take after a loud one: its first block is decoded mostly
        // from predictions, so the sample it starts from shows.
        std::vector<int16_t> quiet(3100 * 16);
        for (size_t i = 0; i < quiet.size(); ++i) quiet[i] = int16_t(int(i * 7 % 2000) - 1000);
        const uint16_t b = data.AddTake(quiet);
        const uint16_t c = data.AddTake(QVTest::TakeSignal(3000, 7));
        Load({.modeCode = mode,
              .takes = {{.slot = 0, .position = 0, .length = 3000, .take = a},
                        {.slot = 0, .position = 3000, .length = 3000, .take = b, .offset = 100},
                        {.slot = 0, .position = 6040, .length = 3000, .take = c}}},
             data);
        ExpectAsRules(0, {0, 9100}, data);
    }
}

TEST_F(TrackReaderTest, EntryOffsetSelectsTheFirstBlockPlayed) {
    TakeDataImage data(16, 1024);  // 32 blocks per cluster: the offset crosses clusters
    const uint16_t take = data.AddTake(QVTest::TakeSignal(3100, 8));
    Load({.clusterSize = 1024, .takes = {{.slot = 0, .position = 20, .length = 3000, .take = take, .offset = 77}}},
         data);
    const ReadResult r = Read(0, {0, 3020});
    ASSERT_EQ(r.delivered, 3020u);
    // Block 20 + 18 (past the fade-in) is take block 77 + 18.
    const uint8_t* stored = data.Block(take, 77 + 18);
    EXPECT_EQ(r.samples[(20 + 18) * 16], int16_t(stored[0] | (stored[1] << 8)));
    ExpectAsRules(0, {0, 3020}, data);
}

// A segment that starts inside a take plays silence up to its end: a take
// opens only at its first block.
TEST_F(TrackReaderTest, SegmentStartingInsideATake) {
    TakeDataImage data(16, 16384);
    const uint16_t a = data.AddTake(QVTest::TakeSignal(3100, 9));
    const uint16_t b = data.AddTake(QVTest::TakeSignal(3000, 10));
    Load({.takes = {{.slot = 0, .position = 0, .length = 3100, .take = a},
                    {.slot = 0, .position = 3100, .length = 3000, .take = b}}},
         data);
    const ReadResult r = Read(0, {100, 6100});
    ASSERT_EQ(r.delivered, 6000u);
    EXPECT_TRUE(AllZero(r.samples, 0, 3000 * 16));
    EXPECT_FALSE(AllZero(r.samples, 3000 * 16, r.samples.size()));
    ExpectAsRules(0, {100, 6100}, data);
}

// A take that begins inside an earlier one does not play from the earlier
// take's exhausted reader: the span after the earlier take's end is silent,
// and the takes after it play.
TEST_F(TrackReaderTest, OverlappingEntriesNeverReuseAnExhaustedReader) {
    TakeDataImage data(16, 16384);
    const uint16_t a = data.AddTake(QVTest::TakeSignal(4000, 11));
    const uint16_t b = data.AddTake(QVTest::TakeSignal(4000, 12));
    const uint16_t c = data.AddTake(QVTest::TakeSignal(3000, 13));
    Load({.takes = {{.slot = 0, .position = 0, .length = 4000, .take = a},
                    {.slot = 0, .position = 2000, .length = 4000, .take = b},
                    {.slot = 0, .position = 6000, .length = 3000, .take = c}}},
         data);
    const ReadResult r = Read(0, {0, 9000});
    ASSERT_EQ(r.delivered, 9000u);
    EXPECT_FALSE(AllZero(r.samples, 0, 4000 * 16));
    EXPECT_TRUE(AllZero(r.samples, 4000 * 16, 6000 * 16));
    song.takes.erase(song.takes.begin() + 1);  // the rules' view: b never opens
    const std::vector<int16_t> expected = QVTest::ExpectedTrack(song, data, 0, {0, 9000});
    EXPECT_EQ(r.samples, expected);
}

// 16-bit takes, whose middle blocks the reader hands on straight from the
// cluster in hand: every region edge, fade zone, cluster edge and segment
// edge gives the rules' samples, for several cluster sizes and rates, and
// the same samples as the general path alone.
TEST_F(TrackReaderTest, LinearTakesMatchTheRulesAtEveryEdge) {
    struct Case {
        const char* what;
        uint8_t rateCode;
        uint32_t clusterSize;
        std::vector<QVTest::SongTake> takes;  // take: index of the added take
        BlockRange segment;
    };
    // clang-format off
    const Case cases[] = {
        {"one take, smallest clusters", 0, 64, {{.position = 5, .length = 3001}}, {0, 3100}},
        {"one take, clusters with unused bytes", 0, 100, {{.position = 0, .length = 3000}}, {0, 3000}},
        {"abutting takes at 44.1 kHz", 1, 1024, {{.position = 7, .length = 2756}, {.position = 2763, .length = 3000}},
         {0, 6000}},
        {"takes with a gap at 32 kHz", 2, 16384, {{.position = 0, .length = 2000}, {.position = 2001, .length = 2500}},
         {0, 4600}},
        {"entry offset inside a cluster", 0, 1000, {{.position = 40, .length = 3100, .offset = 17}}, {0, 3200}},
        {"segment ending inside the take", 0, 16384, {{.position = 0, .length = 4000}}, {0, 3333}},
        {"segment starting at the take, ending in its fade-out", 1, 16384, {{.position = 100, .length = 2756}},
         {100, 2850}},
        {"a short take plays as silence between two that play", 0, 512,
         {{.position = 0, .length = 3000}, {.position = 3000, .length = 2999}, {.position = 5999, .length = 3001}},
         {0, 9000}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TakeDataImage data(16, c.clusterSize);
        SongSpec spec{.rateCode = c.rateCode, .clusterSize = c.clusterSize, .takes = {}};
        uint32_t seed = 20;
        for (QVTest::SongTake t : c.takes) {
            t.take = data.AddTake(QVTest::TakeSignal(t.offset + t.length, seed++));
            spec.takes.push_back(t);
        }
        Load(spec, data);
        ExpectAsRules(0, c.segment, data);
        const ReadResult general = Read(0, c.segment, true);
        EXPECT_EQ(general.delivered, c.segment.end - c.segment.first);
        EXPECT_EQ(general.samples, Read(0, c.segment).samples);
    }
}

TEST_F(TrackReaderTest, TakeDataThatCannotBeReadStopsTheReader) {
    struct Case {
        const char* what;
        uint16_t take;
        uint32_t length;
        uint32_t offset;
        uint32_t delivered;
    };
    // 16-bit blocks at 1024-byte clusters: 32 blocks per cluster; the file
    // holds one take of 100 blocks (4 clusters).
    const Case cases[] = {
        {"take beyond the file", 9, 3000, 0, 10},
        {"take longer than its data", 0, 3000, 0, 10 + 128},
        {"offset beyond the data", 0, 3000, 500, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TakeDataImage data(16, 1024);
        data.AddTake(QVTest::TakeSignal(100, 14));
        Load({.clusterSize = 1024,
              .takes = {{.slot = 0, .position = 10, .length = c.length, .take = c.take, .offset = c.offset}}},
             data);
        EXPECT_EQ(Read(0, {0, 4000}).delivered, c.delivered);
    }
}

// The run reader against the reader block by block, in windows of several
// sizes: regions, gaps, short and inactive takes, fades, carries between
// abutting takes, entry offsets, overlapping entries, clusters with unused
// bytes, segments that start inside a take, and take data that cannot be
// read, where both stop at the same block.
TEST_F(TrackReaderTest, RunsDeliverWhatTheReaderDeliversBlockByBlock) {
    struct Case {
        const char* what;
        uint8_t modeCode;
        uint8_t rateCode;
        uint32_t clusterSize;
        std::vector<QVTest::SongTake> takes;  // take: added with the signal of the entry's length, or kept
        BlockRange segment;
        bool keepTake = false;  // the entries' take fields stand as given
    };
    // clang-format off
    const Case cases[] = {
        {"abutting and separate takes, 8 bits", 1, 0, 16384,
         {{.position = 0, .length = 3000}, {.position = 3000, .length = 3100, .offset = 100},
          {.position = 6140, .length = 3000}, {.position = 9200, .length = 3000}}, {0, 12300}},
        {"4 bits, small clusters", 4, 0, 1000, {{.position = 3, .length = 3001}, {.position = 3004, .length = 3000}},
         {0, 6100}},
        {"5 bits, unused bytes in every cluster", 3, 2, 16384, {{.position = 10, .length = 20000}}, {0, 20100}},
        {"6 bits, entry offset, 44.1 kHz", 2, 1, 4096, {{.position = 40, .length = 2800, .offset = 300}}, {0, 3000}},
        {"16 bits, a short take between two that play", 0, 0, 512,
         {{.position = 0, .length = 3000}, {.position = 3000, .length = 2999}, {.position = 5999, .length = 3001}},
         {0, 9000}},
        {"16 bits, overlapping entries", 0, 0, 16384,
         {{.position = 0, .length = 4000}, {.position = 2000, .length = 4000}, {.position = 6000, .length = 3000}},
         {0, 9000}},
        {"8 bits, segment starting inside a take", 1, 0, 16384,
         {{.position = 0, .length = 3100}, {.position = 3100, .length = 3000}}, {100, 6100}},
        {"an inactive take", 1, 0, 16384, {{.position = 0, .length = 3000, .flags = 0x20}}, {0, 3100}},
        {"take beyond the file", 0, 0, 1024, {{.position = 10, .length = 3000, .take = 9}}, {0, 4000}, true},
        {"take longer than its data", 0, 0, 1024, {{.position = 10, .length = 3000, .take = 0}}, {0, 4000}, true},
        {"offset beyond the data", 1, 0, 1024, {{.position = 10, .length = 3000, .take = 0, .offset = 500}},
         {0, 4000}, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TakeDataImage data(QVTest::BitsOfMode(c.modeCode), c.clusterSize);
        SongSpec spec{.rateCode = c.rateCode, .modeCode = c.modeCode, .clusterSize = c.clusterSize, .takes = {}};
        uint32_t seed = 40;
        for (QVTest::SongTake t : c.takes) {
            // The entries that keep their take share one of 100 blocks. Loud
            // and quiet takes alternate: a quiet take's first block decodes
            // mostly from predictions, so the carry it starts from shows,
            // above all when it comes from a loud take.
            const uint32_t blocks = c.keepTake ? 100 : t.offset + t.length;
            std::vector<int16_t> signal = QVTest::TakeSignal(blocks, seed);
            if (seed % 2 != 0)
                for (size_t i = 0; i < signal.size(); ++i) signal[i] = int16_t(int((i * 7 + seed) % 2000) - 1000);
            ++seed;
            const uint16_t added = data.AddTake(signal);
            if (!c.keepTake) t.take = added;
            spec.takes.push_back(t);
        }
        Load(spec, data);
        const ReadResult blockByBlock = Read(0, c.segment);
        EXPECT_EQ(blockByBlock.delivered < c.segment.end - c.segment.first, c.keepTake)
            << "the data that cannot be read";
        for (uint32_t window : {1u, 7u, 1000u, 8192u}) {
            SCOPED_TRACE(testing::Message() << "windows of " << window << " blocks");
            const ReadResult runs = ReadRuns(0, c.segment, window);
            EXPECT_EQ(runs.delivered, blockByBlock.delivered);
            EXPECT_TRUE(runs.samples == blockByBlock.samples);
        }
    }
}

// Two tracks planned in turn on one take-data stream, as a stereo export
// plans them: a track whose take cannot be read stops at its own block and
// leaves the other track's reads alone.
TEST_F(TrackReaderTest, ATrackThatCannotBeReadLeavesTheOtherAlone) {
    TakeDataImage data(8, 1024);
    const uint16_t take = data.AddTake(QVTest::TakeSignal(6000, 50));
    Load({.modeCode = 1,
          .clusterSize = 1024,
          .takes = {{.slot = 0, .position = 0, .length = 6000, .take = take},
                    {.slot = 8, .position = 0, .length = 6000, .take = 3000}}},
         data);
    const BlockRange segment{0, 6000};
    QVLib::QV::CTrackRunReader good(table, file->GetStream(), 0, segment);
    QVLib::QV::CTrackRunReader bad(table, file->GetStream(), 8, segment);
    std::vector<QVLib::QV::TrackStep> steps;
    std::vector<int16_t> samples(6000 * 16);
    int32_t carry = 0;
    for (uint32_t first = 0; first < 6000; first += 500) {
        std::vector<QVLib::QV::TrackStep> ignored;
        bad.Plan(first + 500, first, ignored);
        steps.clear();
        good.Plan(first + 500, first, steps);
        QVLib::QV::RenderTrackSteps(steps, first, 8, samples.data() + size_t(first) * 16, carry);
    }
    EXPECT_TRUE(bad.Failed());
    EXPECT_EQ(bad.Position(), 0u);
    EXPECT_FALSE(good.Failed());
    EXPECT_TRUE(samples == Read(0, segment).samples);
}

}  // namespace
