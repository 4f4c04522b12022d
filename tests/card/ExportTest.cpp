// Export of virtual tracks and stereo pairs from generated cards into WAV,
// WAV with "bext" and AIFF files, checked sample by sample against the
// playback rules, and the failures, cancels and progress calls of an export.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "card/ConverterCore.h"
#include "card/ErrorMessages.h"
#include "card/IProgressUI.h"
#include "platform/filemanager/FileManager.h"
#include "support/CardWriter.h"
#include "support/ExportSong.h"
#include "support/TakeDataImage.h"
#include "support/TestVolume.h"
#include "support/WaveFileWriter.h"
#include "wavefile/WaveFileInfo.h"

namespace {

using QVLib::QV::BlockRange;
using QVLib::QV::CConverterCore;
using QVLib::QV::CWaveFileInfo;
using QVLib::QV::WaveKind;
using QVTest::SongSpec;
using QVTest::TakeDataImage;

constexpr WaveKind kWav = WaveKind::Wav;
constexpr WaveKind kBext = WaveKind::WavBext;
constexpr WaveKind kAiff = WaveKind::Aiff;

// Records the progress calls; answers false (cancel) at one position.
class RecordingProgress : public QVLib::QV::IProgressUI {
public:
    void Begin(const BlockRange& range) override { begins.push_back(range); }
    bool Update(uint32_t position) override {
        updates.push_back(position);
        return position != cancelAt;
    }
    void SetTitle(const std::string&) override {}

    std::vector<BlockRange> begins;
    std::vector<uint32_t> updates;
    uint32_t cancelAt = UINT32_MAX;
};

struct ExportedFile {
    std::string name;
    BlockRange segment;
    bool ok = false;
    int32_t error = 0;
};

class ExportTest : public ::testing::Test {
public:
    ExportTest() : ExportTest(QVTest::TestVolume::Options{}) {}
    explicit ExportTest(const QVTest::TestVolume::Options& destOptions)
        : dest(std::make_unique<QVTest::TestVolume>(destOptions)) {
        core.volume = card.Ref();
        core.folder = QVTest::kCardFolder;
    }
    ~ExportTest() override { FM::ResetTestSeams(); }

    // Lays the song out on the card and opens it.
    void Card(const SongSpec& spec, const TakeDataImage& data) {
        song = spec;
        QVTest::WriteSong(card, spec, data);
        core.volume = card.Ref();
        QVTest::OpenSong(core, spec.songNumber);
    }
    std::string TakeDataRel() const { return QVTest::SongFolderRel(song.songNumber) + "/TAKE_DAT.QV0"; }

    // What the application's driver does for one track or pair: plan, then
    // one description and one export per segment.
    std::vector<ExportedFile> ExportTrack(uint8_t a, uint8_t b, bool stereo, WaveKind kind,
                                          QVLib::QV::IProgressUI* ui = nullptr) {
        core.segments.clear();
        core.partnerSegments.clear();
        core.PlanExportSegments(a, b, stereo, kind);
        std::vector<ExportedFile> files;
        for (size_t i = 0; i < core.segments.size(); ++i) {
            ExportedFile f;
            f.segment = *core.segments[i];
            // Appended piece by piece: GCC 12 at -O3 warns falsely on "T" + string.
            f.name = "T";
            f.name += std::to_string(a) + "_" + std::to_string(i + 1) + (kind == kAiff ? ".aif" : ".wav");
            core.SetSegment(f.segment);
            Describe(f.name, kind, f.segment.first);
            core.progress = ui;
            f.ok = core.ExportSegment(a, b, stereo);
            f.error = core.lastError;
            files.push_back(f);
        }
        return files;
    }

    void Describe(const std::string& name, WaveKind kind, uint32_t startBlock = 0) {
        core.wave = std::make_unique<CWaveFileInfo>(dest->Ref(), dest->Name() + ":" + name, kind);
        core.wave->startBlock = startBlock;
    }

    // One segment exported into "out.wav" (or the kind's file).
    bool ExportOne(const BlockRange& segment, uint8_t a, uint8_t b, bool stereo, WaveKind kind = kWav) {
        core.SetSegment(segment);
        Describe("out.wav", kind, segment.first);
        return core.ExportSegment(a, b, stereo);
    }

    QVTest::ParsedWave Parse(const std::string& name) const { return QVTest::ParseWave(dest->Folder().ReadFile(name)); }
    bool Exists(const std::string& name) const { return dest->Folder().Exists(name); }

    // Checks one exported file against the rules: format, length, the
    // "bext" time reference, and every sample of every channel.
    void ExpectFile(const ExportedFile& f, WaveKind kind, const std::vector<uint8_t>& slots,
                    const TakeDataImage& data) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(f.ok) << "error " << f.error;
        EXPECT_EQ(f.error, 0);
        const QVTest::ParsedWave w = Parse(f.name);
        ASSERT_TRUE(w.ok) << w.error;
        EXPECT_EQ(w.aiff, kind == kAiff);
        EXPECT_EQ(w.channels, slots.size());
        const uint32_t rates[] = {48000, 44100, 32000};
        EXPECT_EQ(w.sampleRate, rates[song.rateCode]);
        EXPECT_EQ(w.bitsPerSample, 16);
        EXPECT_EQ(w.frames, (f.segment.end - f.segment.first) * 16);
        if (kind == kBext) {
            ASSERT_TRUE(w.bextTimeReference.has_value());
            EXPECT_EQ(*w.bextTimeReference, f.segment.first * 16);
        } else {
            EXPECT_FALSE(w.bextTimeReference.has_value());
        }
        ASSERT_EQ(w.samples.size(), size_t(w.frames) * slots.size());
        for (size_t c = 0; c < slots.size(); ++c) {
            const std::vector<int16_t> expected = QVTest::ExpectedTrack(song, data, slots[c], f.segment);
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ(w.samples[i * slots.size() + c], expected[i]) << "channel " << c << ", frame " << i;
        }
    }

    QVTest::TestVolume card;
    std::unique_ptr<QVTest::TestVolume> dest;
    CConverterCore core;
    SongSpec song;
};

// Slots: track 0 and track 1 of virtual track 2 form a pair.
constexpr uint8_t kA = 0 * 8 + 2;
constexpr uint8_t kB = 1 * 8 + 2;

// A 16-bit song: A has takes at 100-3100 and 3300-6300 (offset 5), an
// inactive one after them and a short one; B has the same spans with other
// audio, or different spans.
struct PairSong {
    TakeDataImage data{16, 16384};
    SongSpec spec;
    PairSong(bool sameSpans, uint8_t rateCode = 0) {
        spec.rateCode = rateCode;
        const uint16_t a1 = data.AddTake(QVTest::TakeSignal(3000, 21));
        const uint16_t a2 = data.AddTake(QVTest::TakeSignal(3010, 22));
        const uint16_t b1 = data.AddTake(QVTest::TakeSignal(3000, 23));
        const uint16_t b2 = data.AddTake(QVTest::TakeSignal(3400, 24));
        spec.takes = {
            {.slot = kA, .position = 100, .length = 3000, .take = a1},
            {.slot = kA, .position = 3300, .length = 3000, .take = a2, .offset = 5},
            {.slot = kA, .position = 6400, .length = 3000, .take = a1, .flags = 0x20},
            {.slot = kB, .position = 100, .length = 3000, .take = b1},
        };
        if (sameSpans)
            spec.takes.push_back({.slot = kB, .position = 3300, .length = 3000, .take = b2});
        else
            spec.takes.push_back({.slot = kB, .position = 3200, .length = 3400, .take = b2});
    }
};

TEST_F(ExportTest, MonoWholeTrackAndPerTakeFiles) {
    PairSong s(true);
    Card(s.spec, s.data);
    core.selection = {kA, kB};
    for (WaveKind kind : {kWav, kAiff}) {
        SCOPED_TRACE(kind == kWav ? "WAV" : "AIFF");
        const auto files = ExportTrack(kA, kB, false, kind);
        ASSERT_EQ(files.size(), 1u);
        // From the song's start to the end of the last active take.
        EXPECT_EQ(files[0].segment, BlockRange(0, 6300));
        ExpectFile(files[0], kind, {kA}, s.data);
        const auto w = Parse(files[0].name);
        for (size_t i = 0; i < 1600; ++i) ASSERT_EQ(w.samples[i], 0) << "leading silence, frame " << i;
    }
    const auto files = ExportTrack(kA, kB, false, kBext);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].segment, BlockRange(100, 3100));
    EXPECT_EQ(files[1].segment, BlockRange(3300, 6300));
    for (const auto& f : files) ExpectFile(f, kBext, {kA}, s.data);
}

// The pair's lower virtual track index is the first channel. Per take, a
// pair whose spans match gives one file per take; otherwise one file over
// both tracks.
TEST_F(ExportTest, StereoPairs) {
    for (bool same : {true, false}) {
        SCOPED_TRACE(same ? "same spans" : "different spans");
        PairSong s(same);
        Card(s.spec, s.data);
        core.selection = {kA, kB};
        for (WaveKind kind : {kWav, kAiff}) {
            const auto files = ExportTrack(kA, kB, true, kind);
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(files[0].segment, BlockRange(0, same ? 6300 : 6600));
            ExpectFile(files[0], kind, {kA, kB}, s.data);
        }
        const auto files = ExportTrack(kA, kB, true, kBext);
        if (same) {
            ASSERT_EQ(files.size(), 2u);
            EXPECT_EQ(files[1].segment, BlockRange(3300, 6300));
        } else {
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(files[0].segment, BlockRange(100, 6600));
        }
        for (const auto& f : files) ExpectFile(f, kBext, {kA, kB}, s.data);
    }
}

// A take one block shorter than a second is exported as a silent file of
// its own length; one of exactly a second plays, faded at both ends.
TEST_F(ExportTest, MinimumTakesPerRate) {
    struct Case {
        uint8_t rateCode;
        uint32_t minimum;
    };
    for (const Case& c : {Case{0, 3000}, Case{1, 2756}, Case{2, 2000}}) {
        SCOPED_TRACE(int(c.rateCode));
        TakeDataImage data(16, 16384);
        const uint16_t t1 = data.AddTake(QVTest::TakeSignal(c.minimum - 1, 31));
        const uint16_t t2 = data.AddTake(QVTest::TakeSignal(c.minimum, 32));
        Card({.rateCode = c.rateCode,
              .takes = {{.slot = 5, .position = 0, .length = c.minimum - 1, .take = t1},
                        {.slot = 5, .position = c.minimum + 10, .length = c.minimum, .take = t2}}},
             data);
        core.selection = {5};
        const auto files = ExportTrack(5, 13, false, kBext);
        ASSERT_EQ(files.size(), 2u);
        for (const auto& f : files) ExpectFile(f, kBext, {5}, data);
        const auto silent = Parse(files[0].name);
        EXPECT_TRUE(std::all_of(silent.samples.begin(), silent.samples.end(), [](int16_t v) { return v == 0; }));
        const auto played = Parse(files[1].name);
        EXPECT_EQ(played.samples.front(), 0);
        EXPECT_NE(played.samples[played.samples.size() / 2], 0);
    }
}

// Fades and truncation in the written file: at 48 kHz the fades span 288
// samples.
TEST_F(ExportTest, FadeValuesAtTheEndsOfATake) {
    TakeDataImage data(16, 16384);
    const uint16_t t = data.AddTake(std::vector<int16_t>(3000 * 16, -1001));
    Card({.takes = {{.slot = 0, .position = 0, .length = 3000, .take = t}}}, data);
    core.selection = {0};
    ASSERT_TRUE(ExportOne({0, 3000}, 0, 8, false, kAiff));
    const auto w = Parse("out.wav");
    ASSERT_EQ(w.samples.size(), 3000u * 16);
    EXPECT_EQ(w.samples[0], 0);
    EXPECT_EQ(w.samples[1], -3);  // -3.48 toward zero
    EXPECT_EQ(w.samples[287], -997);
    EXPECT_EQ(w.samples[288], -1001);
    EXPECT_EQ(w.samples[w.samples.size() - 288], -1001);
    EXPECT_EQ(w.samples[w.samples.size() - 287], -997);
    EXPECT_EQ(w.samples.back(), -3);
}

// A compressed song: every sample as the decoder gives it, with the carry
// running on across abutting takes.
TEST_F(ExportTest, CompressedSongMatchesTheDecoder) {
    for (uint8_t mode : {1, 3}) {
        SCOPED_TRACE(int(mode));
        TakeDataImage data(QVTest::BitsOfMode(mode), 16384);
        const uint16_t a1 = data.AddTake(QVTest::TakeSignal(3000, 41));
        const uint16_t a2 = data.AddTake(QVTest::TakeSignal(3200, 42));
        const uint16_t b1 = data.AddTake(QVTest::TakeSignal(6500, 43));
        Card({.rateCode = 1,
              .modeCode = mode,
              .takes = {{.slot = kA, .position = 40, .length = 3000, .take = a1},
                        {.slot = kA, .position = 3040, .length = 3000, .take = a2, .offset = 200},
                        {.slot = kB, .position = 0, .length = 6500, .take = b1}}},
             data);
        core.selection = {kA, kB};
        const auto files = ExportTrack(kA, kB, true, kWav);
        ASSERT_EQ(files.size(), 1u);
        ExpectFile(files[0], kWav, {kA, kB}, data);
    }
}

// A write-protected card is only read by an export.
TEST_F(ExportTest, WriteProtectedCardExports) {
    QVTest::TestVolume::Options lockedCard;
    lockedCard.readOnly = true;
    QVTest::TestVolume locked(lockedCard);
    TakeDataImage data(16, 16384);
    const uint16_t t = data.AddTake(QVTest::TakeSignal(3000, 51));
    song = {.takes = {{.slot = 0, .position = 0, .length = 3000, .take = t}}};
    // Written through the host, past the volume's protection.
    QVTest::WriteSong(locked, song, data);
    core.volume = locked.Ref();
    QVTest::OpenSong(core, song.songNumber);
    ASSERT_EQ(core.CheckCard(locked.Ref(), QVTest::kCardFolder), QVLib::QV::CardCheck::NotWritable);
    core.selection = {0};
    const auto files = ExportTrack(0, 8, false, kWav);
    ASSERT_EQ(files.size(), 1u);
    ExpectFile(files[0], kWav, {0}, data);
}

// A new export replaces a longer file of the same name entirely.
TEST_F(ExportTest, ReplacesALongerOldFile) {
    TakeDataImage data(16, 16384);
    const uint16_t t = data.AddTake(QVTest::TakeSignal(3000, 52));
    Card({.takes = {{.slot = 0, .position = 0, .length = 3000, .take = t}}}, data);
    core.selection = {0};
    dest->Folder().WriteFile("out.wav", QVTest::Bytes(200000, 0x5A));
    ASSERT_TRUE(ExportOne({0, 100}, 0, 8, false));
    EXPECT_EQ(dest->Folder().ReadFile("out.wav").size(), 46u + 100 * 16 * 2);
}

TEST_F(ExportTest, ProgressAndCancel) {
    TakeDataImage data(16, 16384);
    const uint16_t t = data.AddTake(QVTest::TakeSignal(3000, 61));
    Card({.takes = {{.slot = 0, .position = 10, .length = 3000, .take = t}}}, data);
    core.selection = {0, 8};
    {
        RecordingProgress ui;
        core.progress = &ui;
        ASSERT_TRUE(ExportOne({10, 3010}, 0, 8, true));
        ASSERT_EQ(ui.begins.size(), 1u);
        EXPECT_EQ(ui.begins[0], BlockRange(10, 3010));
        ASSERT_EQ(ui.updates.size(), 3000u);
        for (uint32_t i = 0; i < 3000; ++i) ASSERT_EQ(ui.updates[i], 10 + i);
        EXPECT_EQ(core.progress, nullptr);  // borrowed for that transfer only
    }
    // Cancel at the first block and at four later ones in a row, one at each
    // place among the calls of a step of the loop: a valid file of the
    // blocks before, the result true and no error.
    for (uint32_t cancelAt : {10u, 1234u, 1235u, 1236u, 1237u}) {
        SCOPED_TRACE(cancelAt);
        RecordingProgress ui;
        ui.cancelAt = cancelAt;
        core.progress = &ui;
        core.lastError = 99;
        ASSERT_TRUE(ExportOne({10, 3010}, 0, 8, true, kBext));
        EXPECT_EQ(core.lastError, 0);
        EXPECT_EQ(ui.updates.back(), cancelAt);
        const auto w = Parse("out.wav");
        ASSERT_TRUE(w.ok) << w.error;
        EXPECT_EQ(w.frames, (cancelAt - 10) * 16);
        EXPECT_EQ(w.channels, 2);
        EXPECT_EQ(dest->Folder().ReadFile("out.wav").size(), 912u + (cancelAt - 10) * 16 * 4);
        const auto expected = QVTest::ExpectedTrack(song, data, 0, {10, cancelAt});
        for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(w.samples[2 * i], expected[i]);
    }
}

// Room for the whole file is set aside once, before its samples. A
// reservation that fails changes nothing, and the room that a cancel leaves
// unused goes back with the file's close.
TEST_F(ExportTest, RoomForTheFileIsSetAsideAndWhatACancelLeavesGoesBack) {
    TakeDataImage data(16, 16384);
    const uint16_t t = data.AddTake(QVTest::TakeSignal(30000, 62));
    Card({.takes = {{.slot = 0, .position = 0, .length = 30000, .take = t}}}, data);
    core.selection = {0};
    FM::ResetCounters();
    ASSERT_TRUE(ExportOne({0, 30000}, 0, 8, false));
    EXPECT_EQ(FM::Counters()[FM::Op::Reserve], 1u);
    const QVTest::Bytes whole = dest->Folder().ReadFile("out.wav");
    FM::FailNthCall(FM::Op::Reserve, 1, FM::ioErr);
    ASSERT_TRUE(ExportOne({0, 30000}, 0, 8, false));
    EXPECT_EQ(core.lastError, 0);
    EXPECT_EQ(dest->Folder().ReadFile("out.wav"), whole);

    RecordingProgress ui;
    ui.cancelAt = 1000;
    core.progress = &ui;
    ASSERT_TRUE(ExportOne({0, 30000}, 0, 8, false));
    struct stat st {};
    ASSERT_EQ(stat(dest->Folder().HostPath("out.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 46 + 1000 * 32);
    EXPECT_LT(int64_t(st.st_blocks) * 512, st.st_size + 65536)
        << "the room of the cancelled blocks stayed with the file";
}

TEST_F(ExportTest, FailuresReportTheirCodeAndLeaveNoFile) {
    struct Case {
        const char* what;
        std::function<void(ExportTest&)> arrange;
        int32_t code;
    };
    const Case cases[] = {
        {"no card", [](ExportTest& t) { t.core.volume = t.dest->Ref(); }, QVLib::QV::kErrNotCard},
        {"take data missing",
         [](ExportTest& t) { ASSERT_TRUE(std::filesystem::remove(t.card.Folder().HostPath(t.TakeDataRel()))); },
         QVLib::QV::kErrCantReadCard},
        {"take data too short",
         [](ExportTest& t) {
             QVTest::Bytes bytes = t.card.Folder().ReadFile(t.TakeDataRel());
             bytes.resize(16384);
             t.card.Folder().WriteFile(t.TakeDataRel(), bytes);
         },
         QVLib::QV::kErrReadTrack},
        {"unknown wave kind", [](ExportTest& t) { t.core.wave->kind = WaveKind::Unknown; },
         QVLib::QV::kErrWriteWaveFile},
        {"second track not selected", [](ExportTest& t) { t.core.selection = {0}; }, QVLib::QV::kErrReadTrack},
        {"unknown recording mode", [](ExportTest& t) { t.core.song->record.modeCode = 5; }, QVLib::QV::kErrReadSong},
        {"unknown sample rate", [](ExportTest& t) { t.core.song->record.rateCode = 3; }, QVLib::QV::kErrReadSong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TakeDataImage data(16, 16384);
        const uint16_t t = data.AddTake(QVTest::TakeSignal(3000, 71));
        Card({.takes = {{.slot = 0, .position = 0, .length = 3000, .take = t},
                        {.slot = 8, .position = 0, .length = 3000, .take = t}}},
             data);
        core.volume = card.Ref();
        core.selection = {0, 8};
        core.SetSegment({0, 3000});
        Describe("out.wav", kWav);
        c.arrange(*this);
        EXPECT_FALSE(core.ExportSegment(0, 8, true));
        EXPECT_EQ(core.lastError, c.code);
        EXPECT_FALSE(Exists("out.wav"));
    }
}

// Every write and close of the output file that fails leaves no file and
// error 11: the samples, their close, the header and its close.
TEST_F(ExportTest, WriteAndCloseFailuresDeleteTheFile) {
    TakeDataImage data(16, 16384);
    const uint16_t t = data.AddTake(QVTest::TakeSignal(3000, 81));
    Card({.takes = {{.slot = 0, .position = 0, .length = 3000, .take = t}}}, data);
    core.selection = {0};
    FM::ResetCounters();
    ASSERT_TRUE(ExportOne({0, 3000}, 0, 8, false, kBext));
    const uint64_t writes = FM::Counters()[FM::Op::Write];
    const uint64_t closes = FM::Counters()[FM::Op::Close];
    ASSERT_GE(writes, 3u);
    ASSERT_GE(closes, 3u);
    struct Case {
        FM::Op op;
        uint64_t n;
        int64_t partial;
    };
    const Case cases[] = {
        {FM::Op::Write, 1, -1},                                         // the first window of samples
        {FM::Op::Write, writes / 2, 100},                               // a short write in the middle
        {FM::Op::Write, writes - 1, -1},  {FM::Op::Write, writes, -1},  // the header pass
        {FM::Op::Close, closes - 1, -1},                                // closing the samples
        {FM::Op::Close, closes, -1},                                    // closing the header
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.op == FM::Op::Write ? "write " : "close ") << c.n);
        FM::ResetTestSeams();
        FM::FailNthCall(c.op, c.n, FM::ioErr, c.partial);
        EXPECT_FALSE(ExportOne({0, 3000}, 0, 8, false, kBext));
        EXPECT_EQ(core.lastError, QVLib::QV::kErrWriteWaveFile);
        EXPECT_FALSE(Exists("out.wav"));
    }
}

// An output file that cannot be opened is reported, and nothing is deleted.
TEST_F(ExportTest, OutputThatCannotBeOpened) {
    TakeDataImage data(16, 16384);
    const uint16_t t = data.AddTake(QVTest::TakeSignal(3000, 82));
    Card({.takes = {{.slot = 0, .position = 0, .length = 3000, .take = t}}}, data);
    core.selection = {0};
    dest->Folder().WriteFile("locked.wav", QVTest::Bytes(100, 1));
    dest->Folder().SetMode("locked.wav", 0444);
    for (const BlockRange& segment : {BlockRange(0, 10), BlockRange(0, 0)}) {
        core.SetSegment(segment);
        Describe("locked.wav", kWav);
        EXPECT_FALSE(core.ExportSegment(0, 8, false));
        EXPECT_EQ(core.lastError, QVLib::QV::kErrWriteWaveFile);
        EXPECT_EQ(dest->Folder().ReadFile("locked.wav"), QVTest::Bytes(100, 1));
    }
}

// A track whose takes are all inactive: the whole-track kinds give an empty
// file, the per-take kind no file at all.
TEST_F(ExportTest, TrackWithoutActiveTakes) {
    TakeDataImage data(16, 16384);
    const uint16_t t = data.AddTake(QVTest::TakeSignal(3000, 83));
    Card({.takes = {{.slot = 0, .position = 50, .length = 3000, .take = t, .flags = 0x20}}}, data);
    core.selection = {0};
    auto files = ExportTrack(0, 8, false, kWav);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].segment, BlockRange(0, 0));
    ExpectFile(files[0], kWav, {0}, data);
    EXPECT_EQ(ExportTrack(0, 8, false, kBext).size(), 0u);
}

// The file-size limits: frames beyond 0x3FFFFFE5 / channels fail with 20;
// the largest span that passes reaches the free-space check instead.
class ExportLimitsTest : public ExportTest {
protected:
    ExportLimitsTest() : ExportTest(OneMegabyte()) {}
    static QVTest::TestVolume::Options OneMegabyte() {
        QVTest::TestVolume::Options options;
        options.capacity = 1u << 20;
        return options;
    }
};

TEST_F(ExportLimitsTest, SpanTooLongAndFreeSpace) {
    TakeDataImage data(16, 16384);
    const uint16_t t = data.AddTake(QVTest::TakeSignal(3000, 91));
    Card({.takes = {{.slot = 0, .position = 0, .length = 3000, .take = t}}}, data);
    core.selection = {0, 8};
    struct Case {
        uint32_t blocks;
        bool stereo;
        int32_t code;
    };
    const Case cases[] = {
        {67108862, false, QVLib::QV::kErrNoFreeSpace},       {67108863, false, QVLib::QV::kErrTrackDataExcess},
        {33554431, true, QVLib::QV::kErrNoFreeSpace},        {33554432, true, QVLib::QV::kErrTrackDataExcess},
        {0xFFFFFFFF, false, QVLib::QV::kErrTrackDataExcess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocks);
        EXPECT_FALSE(ExportOne({0, c.blocks}, 0, 8, c.stereo));
        EXPECT_EQ(core.lastError, c.code);
        EXPECT_FALSE(Exists("out.wav"));
    }
}

TEST_F(ExportLimitsTest, FreeSpaceEqualToTheEstimatePasses) {
    TakeDataImage data(16, 16384);
    const uint16_t t = data.AddTake(QVTest::TakeSignal(3000, 92));
    Card({.takes = {{.slot = 0, .position = 0, .length = 3000, .take = t}}}, data);
    core.selection = {0};
    // 1 MiB of capacity: fill it up to the estimate of the segment, then
    // to one byte more.
    const BlockRange segment{0, 2000};
    core.SetSegment(segment);
    const uint64_t estimate = core.EstimateWaveFileSize(kBext, 1);
    ASSERT_EQ(estimate, 912u + 2000 * 32);
    dest->Folder().WriteFile("filler", QVTest::Bytes((1u << 20) - estimate, 0));
    EXPECT_TRUE(ExportOne(segment, 0, 8, false, kBext)) << core.lastError;
    EXPECT_EQ(Parse("out.wav").frames, 2000u * 16);
    dest->Folder().WriteFile("filler", QVTest::Bytes((1u << 20) - estimate + 1, 0));
    ASSERT_TRUE(std::filesystem::remove(dest->Folder().HostPath("out.wav")));
    EXPECT_FALSE(ExportOne(segment, 0, 8, false, kBext));
    EXPECT_EQ(core.lastError, QVLib::QV::kErrNoFreeSpace);
    EXPECT_FALSE(Exists("out.wav"));
}

TEST(ExportPlanTest, SegmentListsAndEstimates) {
    CConverterCore core;
    core.segments.push_back(std::make_unique<BlockRange>(1, 5));
    core.partnerSegments.push_back(std::make_unique<BlockRange>(1, 5));
    EXPECT_TRUE(core.AreSegmentListsEqual());
    core.partnerSegments.push_back(std::make_unique<BlockRange>(6, 9));
    EXPECT_FALSE(core.AreSegmentListsEqual());
    core.segments.push_back(std::make_unique<BlockRange>(6, 10));
    EXPECT_FALSE(core.AreSegmentListsEqual());

    core.SetSegment({0, 100});
    EXPECT_EQ(core.EstimateWaveFileSize(kWav, 1), 46u + 3200);
    EXPECT_EQ(core.EstimateWaveFileSize(kBext, 2), 912u + 6400);
    EXPECT_EQ(core.EstimateWaveFileSize(kAiff, 2), 54u + 6400);
    EXPECT_EQ(core.EstimateWaveFileSize(WaveKind::Unknown, 2), 0u);
    // 64-bit: no wrap for the longest span.
    core.SetSegment({0, 0xFFFFFFFF});
    EXPECT_EQ(core.EstimateWaveFileSize(kWav, 2), 46u + uint64_t(0xFFFFFFFF) * 64);
}

}  // namespace
