// Import of a wave file into selected virtual tracks: what lands on the card
// (checked straight from the card's bytes), the refusals with their codes,
// cancel, and the history's group numbers.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "card/ConverterCore.h"
#include "card/ErrorMessages.h"
#include "card/TakeEventTable.h"
#include "support/ExportSong.h"
#include "support/ImportCard.h"
#include "support/RunTool.h"
#include "support/TakeData.h"
#include "support/WaveFileWriter.h"

using namespace QVLib::QV;
using namespace QVTest;

namespace {

constexpr uint32_t kClusterSize = 16384;

uint32_t RateOf(uint8_t rateCode) { return rateCode == 0 ? 48000 : rateCode == 1 ? 44100 : 32000; }
uint32_t MinimumOf(uint8_t rateCode) { return rateCode == 0 ? 3000 : rateCode == 1 ? 2756 : 2000; }

// Writes "in.wav" onto the source volume: mono, 3001 blocks (one more than
// a 48 kHz song's shortest region) unless `change` says otherwise; returns
// the file's samples.
std::vector<int16_t> AddWave(const ImportCard& card, const std::function<void(WavSpec&)>& change = {}) {
    WavSpec wav;
    wav.samples = TestSignal(1, 3001 * 16);
    if (change) change(wav);
    card.AddSource("in.wav", MakeWav(wav));
    return wav.samples;
}

class RecordingProgress : public IProgressUI {
public:
    explicit RecordingProgress(int64_t cancelAt = -1) : cancelAt(cancelAt) {}
    void Begin(const BlockRange& range) override { begun.push_back(range); }
    bool Update(uint32_t position) override {
        updates.push_back(position);
        return int64_t(position) != cancelAt;
    }
    void SetTitle(const std::string&) override {}

    int64_t cancelAt;
    std::vector<BlockRange> begun;
    std::vector<uint32_t> updates;
};

// What one import should leave: the source's interleaved samples and how
// they were spread over the selection.
struct Expected {
    std::vector<int16_t> samples;
    uint16_t channels = 1;
    std::vector<uint8_t> selection;
    uint32_t position = 0;
    uint16_t group = 1;
};

// Reopens the song from the card and checks every new take against the
// source, from the card's bytes: entry fields, cluster placement behind the
// old data, the stored blocks, and their decoding.
void ExpectImported(const ImportCard& card, const ImportSongSpec& spec, const SongFiles& before, const Expected& e) {
    CConverterCore reopened;
    ASSERT_TRUE(card.OpenSong(reopened)) << reopened.lastError;
    const CTakeEventTable& table = *reopened.song;
    const uint8_t bits = BitsOfMode(spec.modeCode);
    const SongFiles after = card.ReadSongFiles();
    ASSERT_TRUE(after.takeData);
    const Bytes& data = *after.takeData;

    const uint64_t frames = e.samples.size() / e.channels;
    const uint32_t blocks = uint32_t((frames + 15) / 16);
    const uint32_t clustersPerTake = uint32_t(TakeLayout{bits, spec.clusterSize}.ClustersFor(blocks));
    const uint64_t oldSize = before.takeData ? before.takeData->size() : 0;
    const uint32_t firstFree = uint32_t((oldSize + spec.clusterSize - 1) / spec.clusterSize);
    EXPECT_EQ(data.size(), (uint64_t(firstFree) + clustersPerTake * e.selection.size()) * spec.clusterSize);
    if (before.takeData) {
        ASSERT_GE(data.size(), before.takeData->size());
        EXPECT_TRUE(std::equal(before.takeData->begin(), before.takeData->end(), data.begin()))
            << "the old take data changed";
    }

    for (size_t i = 0; i < e.selection.size(); ++i) {
        SCOPED_TRACE("selected virtual track " + std::to_string(i));
        const uint8_t slot = e.selection[i];
        ASSERT_EQ(table.trackLists[slot].count, 1);
        const TakeEntry& entry = *table.Entry(table.trackLists[slot].first);
        EXPECT_EQ(entry.track, slot / 8);
        EXPECT_EQ(entry.vtrack, slot % 8);
        EXPECT_EQ(entry.flags, 0);
        EXPECT_EQ(entry.modeCode, spec.modeCode);
        EXPECT_EQ(entry.group, e.group);
        EXPECT_EQ(entry.take, firstFree + i * clustersPerTake);
        EXPECT_EQ(entry.offset, 0u);
        EXPECT_EQ(entry.position, e.position);
        EXPECT_EQ(entry.length, blocks);
        EXPECT_TRUE(table.IsTrackUsed(slot));

        const std::vector<int16_t> channel = ChannelBlocks(e.samples, e.channels, uint16_t(i % e.channels));
        const Bytes stored = ReadStoredTake(data, bits, spec.clusterSize, entry.take, blocks);
        const Bytes encoded = EncodeTake(channel, bits);
        ASSERT_EQ(stored.size(), encoded.size());
        EXPECT_TRUE(stored == encoded) << "the stored blocks are not the encoder's";
        const std::vector<int16_t> decoded = DecodeTake(stored, bits);
        EXPECT_TRUE(decoded == DecodeTake(encoded, bits)) << "decoding differs from the encoder's reconstruction";
        if (bits == 16) {
            EXPECT_TRUE(decoded == channel) << "a linear song holds the samples as they are";
        }
    }
    EXPECT_EQ(TakesOutsideTakeData(table, data.size()), "");
}

class ImportWaveTest : public testing::Test {
protected:
    void SetUp() override { FM::ResetTestSeams(); }
    void TearDown() override {
        FM::ResetTestSeams();
        EXPECT_EQ(FM::OpenForkCount(), 0) << "a file was left open";
    }

    // Makes a 16-bit file of a sine per channel with sox; returns its
    // samples as sox wrote them.
    std::vector<int16_t> Sox(const ImportCard& card, const std::string& name, uint32_t rate, uint16_t channels,
                             uint32_t frames) {
        // clang-format off
        std::vector<std::string> argv = {"sox", "-D", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels),
                                         "-b", "16", "-e", "signed-integer", card.SourceHostPath(name), "synth",
                                         std::to_string(frames) + "s"};
        // clang-format on
        for (uint16_t c = 0; c < channels; ++c) {
            argv.push_back("sine");
            argv.push_back(std::to_string(300 + 170 * c));
        }
        const ToolResult r = RunTool(argv);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const ParsedWave parsed = ParseWave(card.Source().Folder().ReadFile(name));
        EXPECT_TRUE(parsed.ok) << parsed.error;
        EXPECT_EQ(parsed.frames, frames);
        EXPECT_EQ(parsed.channels, channels);
        return parsed.samples;
    }
};

#define REQUIRE_SOX()                                                 \
    do {                                                              \
        if (!HaveTool("sox")) GTEST_SKIP() << "sox is not installed"; \
    } while (0)

struct SpreadCase {
    const char* what;
    uint16_t channels;
    std::vector<uint8_t> selection;
    uint32_t frames;
};

TEST_F(ImportWaveTest, SoxFilesSpreadOverTheSelection) {
    REQUIRE_SOX();
    const SpreadCase cases[] = {
        {"mono into three", 1, {0, 9, 63}, 3001 * 16},
        {"stereo into three: channels 0, 1, 0", 2, {8, 16, 24}, 3001 * 16 + 5},
        {"stereo into one: channel 1 is read and discarded", 2, {3}, 3072 * 16},
    };
    for (const char* extension : {".wav", ".aiff"}) {
        for (const SpreadCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + extension);
            ImportSongSpec spec;
            ImportCard card(spec);
            const std::string name = std::string("in") + extension;
            const std::vector<int16_t> samples = Sox(card, name, 48000, c.channels, c.frames);
            CConverterCore core;
            ASSERT_TRUE(card.Prepare(core, name, c.selection));
            EXPECT_EQ(core.wave->kind, extension == std::string(".wav") ? WaveKind::Wav : WaveKind::Aiff);
            const SongFiles before = card.ReadSongFiles();

            ASSERT_TRUE(core.ImportWave()) << core.lastError;
            EXPECT_EQ(core.lastError, 0);
            ExpectImported(card, spec, before, {samples, c.channels, c.selection, 0, 1});
        }
    }
}

TEST_F(ImportWaveTest, EveryRecordingModeAndBlockCount) {
    // Frame counts that are and are not whole blocks, and takes that end
    // exactly at the end of a cluster (3072 blocks of 8 bits fill three) or
    // one block into the next.
    for (uint8_t mode = 0; mode <= 4; ++mode) {
        for (uint32_t frames : {3001u * 16, 3001u * 16 + 1, 3072u * 16 - 15, 3072u * 16, 3073u * 16}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + ", " + std::to_string(frames) + " frames");
            ImportSongSpec spec;
            spec.modeCode = mode;
            ImportCard card(spec);
            WavSpec wav;
            wav.channels = 2;
            wav.samples = TestSignal(2, frames, 3);
            card.AddSource("in.wav", MakeWav(wav));
            CConverterCore core;
            ASSERT_TRUE(card.Prepare(core, "in.wav", {1, 2}));
            const SongFiles before = card.ReadSongFiles();
            ASSERT_TRUE(core.ImportWave()) << core.lastError;
            ExpectImported(card, spec, before, {wav.samples, 2, {1, 2}, 0, 1});
        }
    }
}

TEST_F(ImportWaveTest, TheMinimumRegionIsRefusedAndOneBlockMoreImported) {
    for (uint8_t rate = 0; rate <= 2; ++rate) {
        for (uint32_t blocks : {MinimumOf(rate), MinimumOf(rate) + 1}) {
            SCOPED_TRACE("rate code " + std::to_string(rate) + ", " + std::to_string(blocks) + " blocks");
            ImportSongSpec spec;
            spec.rateCode = rate;
            ImportCard card(spec);
            WavSpec wav;
            wav.sampleRate = RateOf(rate);
            // The last block holds a single frame.
            wav.samples = TestSignal(1, (blocks - 1) * 16 + 1);
            card.AddSource("in.wav", MakeWav(wav));
            CConverterCore core;
            ASSERT_TRUE(card.Prepare(core, "in.wav", {0}));
            const auto before = card.Snapshot();
            const SongFiles files = card.ReadSongFiles();
            const bool imported = core.ImportWave();
            if (blocks == MinimumOf(rate)) {
                EXPECT_FALSE(imported);
                EXPECT_EQ(core.lastError, kErrWaveTooShort);
                EXPECT_EQ(card.Snapshot(), before);
            } else {
                ASSERT_TRUE(imported) << core.lastError;
                ExpectImported(card, spec, files, {wav.samples, 1, {0}, 0, 1});
            }
        }
    }
}

TEST_F(ImportWaveTest, TimeReferencePlacesTheTakes) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0}, {1, 1}, {16, 1}, {17, 2}, {48000 * 60, 3000 * 60}};
    for (const auto& [reference, position] : cases) {
        SCOPED_TRACE("time reference " + std::to_string(reference));
        ImportSongSpec spec;
        ImportCard card(spec);
        const std::vector<int16_t> samples = AddWave(card, [&](WavSpec& w) { w.bextTimeReference = reference; });
        CConverterCore core;
        ASSERT_TRUE(card.Prepare(core, "in.wav", {4, 5}));
        ASSERT_EQ(core.wave->kind, WaveKind::WavBext);
        const SongFiles before = card.ReadSongFiles();
        ASSERT_TRUE(core.ImportWave()) << core.lastError;
        ExpectImported(card, spec, before, {samples, 1, {4, 5}, position, 1});
    }
}

TEST_F(ImportWaveTest, OnlyTheTakeDataTheTableAndTheFlagByteChange) {
    struct Case {
        int modelRow;
        size_t songInfoLength;
    };
    // 82 and 98 bytes: the shortest files that read, which end before the flag byte.
    for (const Case c :
         {Case{0, kSongInfoBytes}, Case{1, kSongInfoBytes}, Case{5, kSongInfoBytes}, Case{0, 82}, Case{1, 98}}) {
        SCOPED_TRACE("model row " + std::to_string(c.modelRow) + ", " + std::to_string(c.songInfoLength) +
                     "-byte song information");
        ImportSongSpec spec;
        spec.modelRow = c.modelRow;
        spec.songInfoLength = c.songInfoLength;
        ImportCard card(spec);
        const std::vector<int16_t> samples = AddWave(card);
        CConverterCore core;
        ASSERT_TRUE(card.Prepare(core, "in.wav", {2}));
        const SongFiles beforeFiles = card.ReadSongFiles();
        const auto before = card.Snapshot();
        ASSERT_TRUE(core.ImportWave()) << core.lastError;
        auto after = card.Snapshot();

        ASSERT_EQ(after.size(), before.size());
        const size_t flagAt = c.modelRow == 0 ? 113 : 120;
        for (const auto& [rel, bytes] : before) {
            SCOPED_TRACE(rel);
            ASSERT_TRUE(after.count(rel));
            const Bytes& now = after[rel];
            if (rel == card.TakeDataRel()) {
                EXPECT_GT(now.size(), bytes.size());
                EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), now.begin()));
            } else if (rel == card.TakeEventsRel()) {
                ASSERT_EQ(now.size(), bytes.size());
                EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 64, now.begin()));
                EXPECT_NE(now, bytes);
            } else if (rel == card.SongInfoRel()) {
                // A file that ended before its flag byte grows to hold it, zeros in between.
                Bytes expected = bytes;
                if (expected.size() <= flagAt) expected.resize(flagAt + 1, 0xEE);
                EXPECT_NE(expected[flagAt], 0);
                expected[flagAt] = 0;
                std::fill(expected.begin() + std::ptrdiff_t(bytes.size()), expected.end(), 0);
                EXPECT_EQ(now, expected);
            } else {
                EXPECT_EQ(now, bytes);
            }
        }
        ExpectImported(card, spec, beforeFiles, Expected{samples, 1, {2}});
    }
}

TEST_F(ImportWaveTest, TakeDataOfAPartialClusterOrNoneAtAll) {
    struct Case {
        const char* what;
        std::optional<Bytes> takeData;
    };
    const Case cases[] = {
        {"a whole number of clusters", Bytes(3 * kClusterSize, 0x11)},
        {"a partial last cluster: the new take starts behind it", Bytes(2 * kClusterSize + 100, 0x22)},
        {"one byte", Bytes(1, 0x33)},
        {"empty", Bytes{}},
        {"no take-data file", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportSongSpec spec;
        spec.takeData = c.takeData;
        ImportCard card(spec);
        const std::vector<int16_t> samples = AddWave(card);
        CConverterCore core;
        ASSERT_TRUE(card.Prepare(core, "in.wav", {0, 1}));
        const SongFiles before = card.ReadSongFiles();
        ASSERT_TRUE(core.ImportWave()) << core.lastError;
        ExpectImported(card, spec, before, {samples, 1, {0, 1}, 0, 1});
    }
}

TEST_F(ImportWaveTest, CancelKeepsNothing) {
    for (const bool atLast : {false, true}) {
        for (const bool noTakeData : {false, true}) {
            SCOPED_TRACE(std::string(atLast ? "last" : "first") + " block" + (noTakeData ? ", no take data" : ""));
            ImportSongSpec spec;
            if (noTakeData) spec.takeData.reset();
            ImportCard card(spec);
            WavSpec wav;
            wav.channels = 2;
            wav.samples = TestSignal(2, 3001 * 16 + 7);
            card.AddSource("in.wav", MakeWav(wav));
            CConverterCore core;
            ASSERT_TRUE(card.Prepare(core, "in.wav", {0, 8, 16}));
            const auto before = card.Snapshot();
            const CTakeEventTable table = *core.song;
            RecordingProgress progress(atLast ? 3001 : 0);
            core.progress = &progress;

            EXPECT_TRUE(core.ImportWave());
            EXPECT_EQ(core.lastError, 0);
            EXPECT_EQ(core.progress, nullptr);
            ASSERT_EQ(progress.begun.size(), 1u);
            EXPECT_EQ(progress.begun[0], BlockRange(0, 3002));
            EXPECT_EQ(progress.updates.size(), atLast ? 3002u : 1u);
            for (size_t i = 0; i < progress.updates.size(); ++i) ASSERT_EQ(progress.updates[i], i);
            EXPECT_EQ(card.Snapshot(), before);
            EXPECT_TRUE(core.song->BuildListsAndEntries() == table.BuildListsAndEntries());
        }
    }
}

TEST_F(ImportWaveTest, AnExceptionInTheBlockLoopPassesOnAndKeepsNothing) {
    class ThrowingProgress : public IProgressUI {
    public:
        explicit ThrowingProgress(uint32_t at) : at(at) {}
        void Begin(const BlockRange&) override {}
        bool Update(uint32_t position) override {
            if (position == at) throw std::runtime_error("progress display gone");
            return true;
        }
        void SetTitle(const std::string&) override {}
        uint32_t at;
    };
    for (uint32_t at : {0u, 1500u, 3000u}) {
        SCOPED_TRACE("thrown at block " + std::to_string(at));
        ImportCard card;
        AddWave(card);
        CConverterCore core;
        ASSERT_TRUE(card.Prepare(core, "in.wav", {0, 1}));
        const auto before = card.Snapshot();
        const std::vector<uint8_t> table = core.song->BuildListsAndEntries();
        ThrowingProgress progress(at);
        core.progress = &progress;
        EXPECT_THROW(core.ImportWave(), std::runtime_error);
        EXPECT_EQ(core.progress, nullptr);
        EXPECT_EQ(card.Snapshot(), before);
        ASSERT_TRUE(core.song);
        EXPECT_TRUE(core.song->BuildListsAndEntries() == table);
        EXPECT_EQ(FM::OpenForkCount(), 0);
    }
}

TEST_F(ImportWaveTest, ProgressRunsOverEveryBlockOnce) {
    ImportCard card;
    AddWave(card);
    CConverterCore core;
    ASSERT_TRUE(card.Prepare(core, "in.wav", {0}));
    RecordingProgress progress;
    core.progress = &progress;
    ASSERT_TRUE(core.ImportWave());
    EXPECT_EQ(progress.begun, std::vector<BlockRange>{BlockRange(0, 3001)});
    ASSERT_EQ(progress.updates.size(), 3001u);
    EXPECT_EQ(progress.updates.back(), 3000u);
    EXPECT_EQ(core.progress, nullptr);
}

// Every refusal leaves the whole card as it was.
struct Refusal {
    const char* what;
    int32_t code;
    ImportSongSpec spec;
    enum class Card { Plain, WriteProtected, Small } card;
    std::vector<uint8_t> selection;
    std::function<void(WavSpec&)> wave;
    // Runs after the song and the wave file are open.
    std::function<void(const ImportCard&, CConverterCore&)> before;
};

ImportSongSpec WithTakeEvents(TakeEventFileContent content) {
    ImportSongSpec spec;
    spec.takeEvents = std::move(content);
    return spec;
}

ImportSongSpec WithClusterSize(uint32_t clusterSize) {
    ImportSongSpec spec;
    spec.clusterSize = clusterSize;
    return spec;
}

TEST_F(ImportWaveTest, RefusalsChangeNothing) {
    const auto sparseTakeData = [](uint64_t size) {
        return [size](const ImportCard& card, CConverterCore&) {
            const std::string path = card.Card().Folder().HostPath(card.TakeDataRel());
            card.Card().Folder().WriteFile(card.TakeDataRel(), Bytes{});
            std::filesystem::resize_file(path, size);
        };
    };
    // clang-format off
    std::vector<Refusal> refusals = {
        {"no channels", kErrChannelCountZero, {}, {}, {0}, {},
         [](const ImportCard&, CConverterCore& core) { core.wave->channels = 0; }},
        {"44.1 kHz into a 48 kHz song", kErrSampleRate, {}, {}, {0}, [](WavSpec& w) { w.sampleRate = 44100; }, {}},
        {"48 kHz into a 32 kHz song", kErrSampleRate, [] { ImportSongSpec s; s.rateCode = 2; return s; }(), {}, {0},
         {}, {}},
        {"a file without frames", kErrWaveTooShort, {}, {}, {0}, [](WavSpec& w) { w.samples.clear(); }, {}},
        {"no card any more", kErrNotCard, {}, {}, {0}, {},
         [](const ImportCard& card, CConverterCore&) {
             std::filesystem::remove(card.Card().Folder().HostPath(std::string(kCardHostFolder) + "/" + kDiskInfo2));
         }},
        {"a write-protected card", kErrCantWriteCard, {}, Refusal::Card::WriteProtected, {0}, {}, {}},
        {"a locked take-data file", kErrCantWriteCard, {}, {}, {0}, {},
         [](const ImportCard& card, CConverterCore&) { card.Card().Folder().SetMode(card.TakeDataRel(), 0444); }},
        // 300000 bytes hold less than 7 takes of 3 clusters.
        {"no room on the card", kErrNoFreeSpace, {}, Refusal::Card::Small, {0, 1, 2, 3, 4, 5, 6}, {}, {}},
        // Two takes of 3001 blocks of 8 bits need 6 clusters of 16384 bytes:
        // they would end at cluster 65536, one byte past the song's limit.
        {"take data beyond the song's limit", kErrSongDataExcess, {}, {}, {0, 1}, {},
         sparseTakeData(uint64_t(65530) * kClusterSize)},
        // 47 clusters of 1024 bytes behind a partial cluster 65489: the last
        // would be cluster 65536, which 16 bits cannot name.
        {"take data beyond cluster 65535", kErrSongDataExcess, WithClusterSize(1024), {}, {0}, {},
         sparseTakeData(uint64_t(65489) * 1024 + 1)},
        {"a wave file gone", kErrReadWaveFile, {}, {}, {0}, {},
         [](const ImportCard& card, CConverterCore&) {
             std::filesystem::remove(card.SourceHostPath("in.wav"));
         }},
        {"a wave file cut short", kErrReadWaveFile, {}, {}, {0}, {},
         [](const ImportCard& card, CConverterCore&) {
             std::filesystem::resize_file(card.SourceHostPath("in.wav"), 46 + 2000 * 32);
         }},
        {"a cluster that cannot be written", kErrWriteTrack, {}, {}, {0}, {},
         [](const ImportCard&, CConverterCore&) { FM::FailNthCall(FM::Op::Write, 2, FM::ioErr); }},
        {"clusters that cannot be reserved", kErrWriteTrack, {}, {}, {0, 1}, {},
         [](const ImportCard&, CConverterCore&) { FM::FailNthCall(FM::Op::SetSize, 2, FM::dskFulErr); }},
        {"no free entry for the second take", kErrEventMaximum, WithTakeEvents(EmptyTakeEvents(3)), {}, {0, 1}, {},
         {}},
        {"a locked song-information file", kErrWriteSong, {}, {}, {0}, {},
         [](const ImportCard& card, CConverterCore&) { card.Card().Folder().SetMode(card.SongInfoRel(), 0444); }},
        {"a locked take-event file", kErrWriteSong, {}, {}, {0}, {},
         [](const ImportCard& card, CConverterCore&) { card.Card().Folder().SetMode(card.TakeEventsRel(), 0444); }},
        // The flag byte has lengthened the song-information file: the old length comes back.
        {"a locked take-event file behind a 98-byte song-information file", kErrWriteSong,
         [] { ImportSongSpec s; s.songInfoLength = 98; return s; }(), {}, {0}, {},
         [](const ImportCard& card, CConverterCore&) { card.Card().Folder().SetMode(card.TakeEventsRel(), 0444); }},
        {"a locked take-event file behind an 82-byte song-information file of model 0", kErrWriteSong,
         [] {
             ImportSongSpec s;
             s.modelRow = 0;
             s.songInfoLength = 82;
             s.takeEvents = EmptyTakeEvents(64, 4);
             return s;
         }(),
         {}, {0}, {},
         [](const ImportCard& card, CConverterCore&) { card.Card().Folder().SetMode(card.TakeEventsRel(), 0444); }},
        {"a locked take-event file of a four-track song", kErrWriteSong,
         [] { ImportSongSpec s; s.modelRow = 0; s.takeEvents = EmptyTakeEvents(64, 4); return s; }(), {}, {0}, {},
         [](const ImportCard& card, CConverterCore&) { card.Card().Folder().SetMode(card.TakeEventsRel(), 0444); }},
        {"no selection", kErrWriteTrack, {}, {}, {}, {}, {}},
        {"a virtual track the song does not have", kErrWriteTrack, WithTakeEvents(EmptyTakeEvents(64, 4)), {},
         {0, 32}, {}, {}},
        {"a song without bits per sample", kErrReadSong, {}, {}, {0}, {},
         [](const ImportCard&, CConverterCore& core) { core.song->record.modeCode = 5; }},
        {"a song without blocks per cluster", kErrReadSong, {}, {}, {0}, {},
         [](const ImportCard&, CConverterCore& core) { core.song->clusterSize = 16; }},
        {"no song", kErrInvalidSongNumber, {}, {}, {0}, {},
         [](const ImportCard&, CConverterCore& core) { core.song.reset(); }},
        {"no wave file", kErrReadWaveFile, {}, {}, {0}, {},
         [](const ImportCard&, CConverterCore& core) { core.wave.reset(); }},
    };
    // clang-format on
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        FM::ResetTestSeams();
        TestVolume::Options options;
        options.readOnly = r.card == Refusal::Card::WriteProtected;
        if (r.card == Refusal::Card::Small) options.capacity = 300000;
        ImportCard card(r.spec, options);
        AddWave(card, r.wave);
        CConverterCore core;
        ASSERT_TRUE(card.Prepare(core, "in.wav", r.selection)) << core.lastError;
        const std::optional<CTakeEventTable> table =
            core.song ? std::optional<CTakeEventTable>(*core.song) : std::nullopt;
        if (r.before) r.before(card, core);
        const auto before = card.Fingerprints();

        EXPECT_FALSE(core.ImportWave());
        EXPECT_EQ(core.lastError, r.code);
        EXPECT_EQ(card.Fingerprints(), before);
        if (core.song && table) {
            EXPECT_TRUE(core.song->BuildListsAndEntries() == table->BuildListsAndEntries());
        }
        EXPECT_EQ(FM::OpenForkCount(), 0);
    }
}

TEST_F(ImportWaveTest, HistoryGroupsAreRenumberedByRuns) {
    struct Case {
        std::vector<uint16_t> groups;
        std::vector<uint16_t> renumbered;
        uint16_t newGroup;
    };
    const Case cases[] = {
        {{7, 7, 3, 3, 3, 9}, {1, 1, 2, 2, 2, 3}, 4},
        {{0xFFFF, 0xFFFF, 5, 5}, {0, 0, 1, 1}, 2},
        {{}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.groups.size()) + " history entries");
        TakeEventFileContent events = EmptyTakeEvents(32);
        std::vector<uint16_t> history, free;
        for (uint16_t i = 0; i < 32; ++i) (i < c.groups.size() ? history : free).push_back(i);
        for (size_t i = 0; i < c.groups.size(); ++i) {
            events.entries[i].group = c.groups[i];
            events.entries[i].flags = kHistoryMarkerFlags;
        }
        LinkEntries(events, events.lists[0], history);
        LinkEntries(events, events.lists[1], free);
        const ImportSongSpec spec = WithTakeEvents(events);
        ImportCard card(spec);
        const std::vector<int16_t> samples = AddWave(card);
        CConverterCore core;
        ASSERT_TRUE(card.Prepare(core, "in.wav", {10, 11}));
        const SongFiles before = card.ReadSongFiles();
        ASSERT_TRUE(core.ImportWave()) << core.lastError;
        ExpectImported(card, spec, before, {samples, 1, {10, 11}, 0, c.newGroup});

        CConverterCore reopened;
        ASSERT_TRUE(card.OpenSong(reopened));
        std::vector<uint16_t> groups;
        reopened.song->ForEachInList(reopened.song->lists[0],
                                     [&](uint16_t, const TakeEntry& e) { groups.push_back(e.group); });
        std::vector<uint16_t> expected = c.renumbered;
        expected.push_back(c.newGroup);  // the copies of the two new takes
        expected.push_back(c.newGroup);
        EXPECT_EQ(groups, expected);
    }
}

TEST_F(ImportWaveTest, ReplacingTakesKeepsTheOldDataAndFilesAMarker) {
    TakeEventFileContent events = EmptyTakeEvents(16);
    AddTakes(events, 3, {{100, 50, 0}, {4000, 10, 1}});
    const ImportSongSpec spec = WithTakeEvents(events);
    ImportCard card(spec);
    const std::vector<int16_t> samples = AddWave(card);
    CConverterCore core;
    ASSERT_TRUE(card.Prepare(core, "in.wav", {3}));
    const SongFiles before = card.ReadSongFiles();
    ASSERT_TRUE(core.ImportWave()) << core.lastError;
    ExpectImported(card, spec, before, {samples, 1, {3}, 0, 1});

    CConverterCore reopened;
    ASSERT_TRUE(card.OpenSong(reopened));
    std::vector<TakeEntry> history;
    reopened.song->ForEachInList(reopened.song->lists[0], [&](uint16_t, const TakeEntry& e) { history.push_back(e); });
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].flags, kHistoryMarkerFlags);
    EXPECT_EQ(history[0].position, 0u);
    EXPECT_EQ(history[0].length, 4010u);
    EXPECT_EQ(history[1].take, 2u);
    EXPECT_EQ(reopened.song->lists[1].count, 16 - 3);
}

TEST_F(ImportWaveTest, ComputeImportSize) {
    struct Case {
        uint8_t modeCode;
        uint32_t clusterSize;
        uint32_t blocks;
        uint16_t channels;
        uint64_t bytes;
    };
    const Case cases[] = {
        {0, 16384, 1000, 2, 2 * 2 * 16384},  // 512 blocks per cluster
        {0, 16384, 1024, 1, 2 * 16384},
        {1, 16384, 1025, 1, 2 * 16384},
        {3, 16384, 1638, 1, 16384},  // 5 bits: 1638 blocks per cluster
        {3, 16384, 1639, 3, 2 * 3 * 16384},
        {1, 16384, 0, 2, 0},    // an empty file, no division by zero
        {1, 16, 100, 1, 0},     // no blocks per cluster
        {5, 16384, 100, 1, 0},  // no bits per sample
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.modeCode) + "/" + std::to_string(c.blocks));
        CConverterCore core;
        EXPECT_EQ(core.ComputeImportSize(), 0u) << "nothing open";
        SongInfo record;
        record.modeCode = c.modeCode;
        core.song = std::make_unique<CTakeEventTable>(-1, "Mesval:Qv0", record, 0);
        core.song->clusterSize = c.clusterSize;
        core.wave = std::make_unique<CWaveFileInfo>(-1, "V:a.wav", WaveKind::Wav);
        core.wave->channels = c.channels;
        core.segment = std::make_unique<BlockRange>(0, c.blocks);
        EXPECT_EQ(core.ComputeImportSize(), c.bytes);
    }
}

}  // namespace
