// The export and import drivers over a real core: the export file names and
// their prefix, the files of each format, the limit of 999 files, the
// overwrite question, Cancel in the middle of a track's files, and the
// refusals without a song or a selection.
#include <unistd.h>

#include "AppFixture.h"
#include "TransferCard.h"
#include "app/CProgressUI.h"
#include "app/TransferDrivers.h"
#include "card/ErrorMessages.h"
#include "support/WaveFileWriter.h"

using QVLib::QV::WaveKind;

namespace {

// Track 2, virtual track 4, and the pair of tracks 0 and 1 on virtual track 0.
constexpr uint8_t kMono = 2 * 8 + 4;
// Slots are track × 8 + virtual track, so this is 0 and kRight is 8: the same virtual track on
// neighbouring tracks.
constexpr uint8_t kLeft = 0 * 8 + 0;
constexpr uint8_t kRight = 1 * 8 + 0;

}  // namespace

// Runs the drivers against three temporary volumes: the card with the song, the folder exported
// to, and the source of imports. Alerts are answered from a field and recorded, and the progress
// dialog outlives each export, so its title tells afterwards how far a driver got.
class TransferDriverTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        CreateConverterCore();
        // The responder reads the field at the moment of each alert, so a test can change its
        // answer between two exports.
        UModalAlerts::SetTestResponder([this](const UModalAlerts::AlertRecord&) { return answer; });
        progress = std::make_unique<CProgressUI>(CProgressUI::kDialogID, nullptr);
        progress->GetDialog()->Show();
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the dialog goes while the application behind it is
        // still up, and the test settings of FM are reset last.
        progress.reset();
        DisposeConverterCore();
        AppTest::TearDown();
        FM::ResetTestSeams();
    }

    // The song is kept as well as written, because the expected audio is later computed from its
    // spec and take data.
    void Open(const TransferSong& s) {
        song = s;
        song.WriteTo(card);
        ASSERT_TRUE(OpenCardVolume(card.Ref(), false));
        ASSERT_TRUE(SelectSong(0, false));
    }
    // Exports a track or pair from the selection as the export command does.
    // A pair is exported from its even track.
    bool Export(uint8_t slot, bool stereo, int32_t format) {
        // Adding 8 to a slot gives the same virtual track one track higher, hence the need for an
        // even track in a pair.
        if (stereo)
            SetSelectedTracks({slot, slot + 8});
        else
            SetSelectedTracks({slot});
        // Tracks pair up as 0 and 1, 2 and 3, and so on. Slot 20 gives track 2, virtual track 4
        // and partner 3, whose slot is 3 × 8 + 4 = 28; slot 8 is track 1 with partner 0. The
        // partner is passed for a mono export too.
        const int32_t track = slot / 8, vtrack = slot % 8, partner = track % 2 == 0 ? track + 1 : track - 1;
        return ExportTrack(destination, slot, uint32_t(partner * 8 + vtrack), stereo, format, *progress, "T", track,
                           partner, vtrack, ExtensionOfFormat(format));
    }
    QVTest::ParsedWave Parse(const std::string& name) const { return QVTest::ParseWave(out.Folder().ReadFile(name)); }
    std::vector<std::string> OutNames() const { return FolderNames(out.Folder().Path()); }
    static std::vector<QString> AlertTexts() {
        std::vector<QString> texts;
        for (const auto& a : UModalAlerts::RecordedAlerts()) texts.push_back(a.text);
        return texts;
    }
    std::string Title() const { return progress->GetDialog()->GetDescriptorText(); }
    // A 48 kHz mono WAV long enough to import into the song.
    FM::FSSpec SourceWav() const {
        // 3001 blocks of 16 samples make 48016 samples, just over a second at 48 kHz.
        QVTest::WavSpec wav;
        wav.samples = QVTest::TestSignal(1, 3001 * 16);
        source.Folder().WriteFile("in.wav", QVTest::MakeWav(wav));
        return {source.Ref(), FM::kRootFolderID, "in.wav"};
    }

    QVTest::TestVolume card;
    // Must stay declared above destination, whose initializer takes its reference number from
    // here.
    QVTest::TestVolume out;
    QVTest::TestVolume source;
    // An export writes the name of the file it is working on into this, so afterwards it holds the
    // last name and no longer "T".
    FM::FSSpec destination{out.Ref(), FM::kRootFolderID, "T"};
    TransferSong song;
    // The button each alert is answered with: 1 says Yes to the overwrite question, 2 declines it.
    int16_t answer = 1;
    std::unique_ptr<CProgressUI> progress;
};

// Track and virtual track count from 0 in the arguments and from 1 in the name: track 2, virtual
// track 4 becomes 03_05. A pair writes both tracks together, as in 0102. The take number appears
// from index 1 on, so index 0 has none here and index 1 gives 002.
TEST(ExportNamesTest, TheFourPatternsNumberTracksFrom1) {
    const std::string prefix19 = "abcdefghijklmnopqrs";
    struct Case {
        uint32_t index;
        bool stereo;
        WaveKind kind;
        std::string prefix;
        int32_t track, partner, vtrack;
        const char* extension;
        std::string name;
    } cases[] = {
        {0, false, WaveKind::Wav, "Untitled", 2, 3, 4, "wav", "Untitled_03_05.wav"},
        {0, false, WaveKind::Aiff, "Untitled", 7, 6, 7, "aif", "Untitled_08_08.aif"},
        {0, true, WaveKind::Aiff, "Untitled", 0, 1, 0, "aif", "Untitled_0102_01.aif"},
        {1, false, WaveKind::WavBext, "Untitled", 2, 3, 4, "wav", "Untitled_03_05_002.wav"},
        {41, true, WaveKind::WavBext, "Untitled", 4, 5, 2, "wav", "Untitled_0506_03_042.wav"},
        // The longest name: a 19-byte prefix, a pair, the 999th take.
        {998, true, WaveKind::WavBext, prefix19, 6, 7, 7, "wav", prefix19 + "_0708_08_999.wav"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeExportFileName(c.index, c.stereo, c.kind, c.prefix, c.track, c.partner, c.vtrack, c.extension),
                  c.name);
    }
    // 19 bytes of prefix and 16 for "_0708_08_999.wav".
    EXPECT_EQ(cases[5].name.size(), 35u);
}

// A character that would cross byte 19 is dropped whole. After 18 letters the é would fill bytes
// 18 and 19, counted from 0, so the prefix ends at 18; after 17 letters it ends exactly at 19 and
// stays. With 8 letters, three euro signs reach byte 17 and a fourth would end at 20. Refused
// names yield no prefix at all, not a repaired one.
TEST(ExportNamesTest, ThePrefixIsTheTypedNameCutTo19BytesAtACharacterBoundary) {
    const std::string e = "\xC3\xA9";         // é, two bytes
    const std::string euro = "\xE2\x82\xAC";  // €, three bytes
    struct Case {
        std::string typed;
        std::optional<std::string> prefix;
    } cases[] = {
        {"Untitled", "Untitled"},
        {"take.wav", "take.wav"},  // a typed extension stays in the prefix
        {"abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrs"},
        {std::string(18, 'a') + e + "b", std::string(18, 'a')},      // a character from byte 18 on
        {std::string(17, 'a') + e + "b", std::string(17, 'a') + e},  // from byte 17: whole
        {std::string(17, 'a') + euro, std::string(17, 'a')},
        {std::string(8, 'a') + euro + euro + euro + euro, std::string(8, 'a') + euro + euro + euro},
        {std::string(19, 'a'), std::string(19, 'a')},
        // Names that would lead elsewhere or break the card's paths.
        {"a/b", std::nullopt},
        {"a:b", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
        {"a\tb", std::nullopt},
        {"a\rb", std::nullopt},
        {"a\x7F"
         "b",
         std::nullopt},
        {"a\xC2\x85"
         "b",
         std::nullopt},  // NEL, a control character in UTF-8
        {"a\xC2\xA0"
         "b",
         "a\xC2\xA0"
         "b"},  // a no-break space is none
    };
    // The typed name is printed on failure, since the loop gives no other hint of the case.
    for (const Case& c : cases) EXPECT_EQ(MakeExportPrefix(c.typed), c.prefix) << c.typed;
}

// The mono slot has takes at blocks 100 to 3100 and 3500 to 6600. The whole-track formats write
// one file from block 0 to the end of the last take, with the gaps included; the per-take format
// writes one file for each take, starting where the take starts. The pair's takes end at 50 + 3000
// = 3050.
TEST_F(TransferDriverTest, EachFormatWritesItsFilesNamedAndDescribed) {
    Open(TransferSong().Take(kMono, 100, 3000).Take(kMono, 3500, 3100).Take(kLeft, 50, 3000).Take(kRight, 50, 3000));
    struct Case {
        int32_t format;
        bool stereo;
        std::vector<std::string> names;
        uint16_t channels;
        bool aiff;
        std::vector<QVLib::QV::BlockRange> segments;
    } cases[] = {
        {kFormatAiff, false, {"T_03_05.aif"}, 1, true, {{0, 6600}}},
        {kFormatWav, false, {"T_03_05.wav"}, 1, false, {{0, 6600}}},
        {kFormatWavPerTake, false, {"T_03_05_001.wav", "T_03_05_002.wav"}, 1, false, {{100, 3100}, {3500, 6600}}},
        {kFormatAiff, true, {"T_0102_01.aif"}, 2, true, {{0, 3050}}},
    };
    // The cases share one output folder but have no name in common, so no overwrite question may
    // come up; the empty alert list at the end checks that.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.front());
        const uint8_t slot = c.stereo ? kLeft : kMono;
        ASSERT_TRUE(Export(slot, c.stereo, c.format));
        // Both the title and the destination are left at the last file of the plan.
        EXPECT_EQ(Title(), c.names.back() + " exporting...");
        EXPECT_EQ(destination.name, c.names.back());
        for (size_t i = 0; i < c.names.size(); ++i) {
            const QVTest::ParsedWave w = Parse(c.names[i]);
            ASSERT_TRUE(w.ok) << w.error;
            EXPECT_EQ(w.aiff, c.aiff);
            EXPECT_EQ(w.channels, c.channels);
            // A block is 16 frames, so the 6600 blocks of the mono track are 105600 frames.
            EXPECT_EQ(w.frames, (c.segments[i].end - c.segments[i].first) * 16);
            EXPECT_EQ(w.bextTimeReference.has_value(), c.format == kFormatWavPerTake);
            if (w.bextTimeReference) {
                // The time reference counts samples from the start of the song: 100 × 16 = 1600
                // for the first take and 3500 × 16 = 56000 for the second.
                EXPECT_EQ(*w.bextTimeReference, c.segments[i].first * 16);
            }
            // The track's own audio, the pair's lower track first.
            const std::vector<int16_t> first = QVTest::ExpectedTrack(song.spec, song.data, slot, c.segments[i]);
            // A sample in every 997 is compared to keep the loop short. As 997 is no multiple of
            // 16, the checks fall on changing places within the blocks. Multiplying by the channel
            // count picks the first channel of interleaved samples.
            for (size_t f = 0; f < first.size(); f += 997) ASSERT_EQ(w.samples[f * c.channels], first[f]) << f;
            if (c.stereo) {
                const auto second = QVTest::ExpectedTrack(song.spec, song.data, kRight, c.segments[i]);
                // The second channel sits at the odd positions and must carry the higher track.
                for (size_t f = 0; f < second.size(); f += 997) ASSERT_EQ(w.samples[f * 2 + 1], second[f]) << f;
            }
        }
    }
    EXPECT_TRUE(UModalAlerts::RecordedAlerts().empty());
    EXPECT_EQ(OutNames(), (std::vector<std::string>{"T_0102_01.aif", "T_03_05.aif", "T_03_05.wav", "T_03_05_001.wav",
                                                    "T_03_05_002.wav"}));
}

TEST_F(TransferDriverTest, NineHundredNinetyNineFilesAreWrittenAndThe1000thIsRefusedWith22) {
    // Slot 25 is track 3, virtual track 1, which is named 04_02.
    constexpr uint8_t kSecond = 3 * 8 + 1;
    // The two slots stand on either side of the limit, 999 takes and 1000, each of one block.
    Open(TransferSong().ManyTakes(kMono, 999).ManyTakes(kSecond, 1000));

    EXPECT_TRUE(Export(kMono, false, kFormatWavPerTake));
    EXPECT_TRUE(UModalAlerts::RecordedAlerts().empty());
    EXPECT_EQ(OutNames().size(), 999u);
    EXPECT_EQ(OutNames().back(), "T_03_05_999.wav");

    QVTest::TestVolume second;
    // A fresh volume keeps the names and the count of the second export apart from the 999 files
    // of the first.
    destination = {second.Ref(), FM::kRootFolderID, "T"};
    EXPECT_FALSE(Export(kSecond, false, kFormatWavPerTake));
    // The first export raised no alert, so this one entry comes from the second.
    EXPECT_EQ(AlertTexts(), std::vector<QString>{QString(QVLib::QV::ErrorMessage(22).data())});
    const std::vector<std::string> names = FolderNames(second.Folder().Path());
    // The refusal comes after the files that still fit: 999 stay in the folder.
    EXPECT_EQ(names.size(), 999u);
    EXPECT_EQ(names.back(), "T_04_02_999.wav");
    // The last file before the refusal is complete, with the 16 frames of its single block.
    EXPECT_EQ(QVTest::ParseWave(second.Folder().ReadFile(names.back())).frames, 16u);
}

TEST_F(TransferDriverTest, AnExistingFileIsRewrittenOnlyAfterYes) {
    Open(TransferSong().Take(kMono, 0, 300).Take(kMono, 400, 300));
    const QVTest::Bytes old = QVTest::ToBytes("an older file of the user's");
    out.Folder().WriteFile("T_03_05.wav", old);

    // Declining makes the export fail, and the old bytes must survive, so the file may not be
    // opened for writing before the answer.
    answer = 2;
    EXPECT_FALSE(Export(kMono, false, kFormatWav));
    EXPECT_EQ(AlertTexts(), std::vector<QString>{"T_03_05.wav already exists.\nDo you overwrite?"});
    EXPECT_EQ(out.Folder().ReadFile("T_03_05.wav"), old);
    // The title is still the one the dialog had before the export, as it changes with the first
    // file being written.
    EXPECT_EQ(Title(), "Converting") << "the core was never called";

    answer = 1;
    // Without this the question from the declined export would be counted again.
    UModalAlerts::ClearRecordedAlerts();
    EXPECT_TRUE(Export(kMono, false, kFormatWav));
    EXPECT_EQ(AlertTexts().size(), 1u);
    // Takes at 0 to 300 and 400 to 700 give 700 blocks, the silent 100 between them included.
    EXPECT_EQ(Parse("T_03_05.wav").frames, 700u * 16);

    // Declining the second file of a plan keeps the first and writes no third.
    out.Folder().WriteFile("T_03_05_002.wav", old);
    answer = 2;
    UModalAlerts::ClearRecordedAlerts();
    EXPECT_FALSE(Export(kMono, false, kFormatWavPerTake));
    EXPECT_EQ(AlertTexts(), std::vector<QString>{"T_03_05_002.wav already exists.\nDo you overwrite?"});
    // The first file did not exist, so it was written without a question before the second was
    // declined.
    EXPECT_TRUE(Parse("T_03_05_001.wav").ok);
    EXPECT_EQ(out.Folder().ReadFile("T_03_05_002.wav"), old);
}

// Each case puts a different entry under the export name, and the answer is Yes every time. What
// is replaced must be the entry itself: writing through the link would change precious.bin. A
// folder cannot be replaced, so after the question comes error 11.
TEST_F(TransferDriverTest, EveryKindOfEntryOfTheNameIsAskedAboutAndALinkIsNeverFollowed) {
    Open(TransferSong().Take(kMono, 0, 300));
    const QVTest::Bytes precious = QVTest::ToBytes("somewhere else");
    out.Folder().WriteFile("precious.bin", precious);
    const std::string name = "T_03_05.wav";
    struct Case {
        const char* what;
        std::function<void()> make;
        bool written;  // the export writes a wave file of its own there
    } cases[] = {
        {"a link to a file beside it",
         [&] { ASSERT_EQ(symlink("precious.bin", out.Folder().HostPath(name).c_str()), 0); }, true},
        {"a dangling link", [&] { ASSERT_EQ(symlink("missing.bin", out.Folder().HostPath(name).c_str()), 0); }, true},
        {"a folder", [&] { out.Folder().MakeFolder(name); }, false},
        {"a file named in other case", [&] { out.Folder().WriteFile("t_03_05.WAV", precious); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        UModalAlerts::ClearRecordedAlerts();
        answer = 1;
        EXPECT_EQ(Export(kMono, false, kFormatWav), c.written);
        const std::vector<QString> texts = AlertTexts();
        // Stops here when nothing was asked, because front() and back() need at least one element.
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.front(), QString::fromStdString(name) + " already exists.\nDo you overwrite?");
        if (!c.written) {
            EXPECT_EQ(texts.back(), QString(QVLib::QV::ErrorMessage(11).data()));
        }
        EXPECT_EQ(out.Folder().ReadFile("precious.bin"), precious);
        // The folder is walked instead of asking for one name, since the entry in other case may
        // leave a file spelled either way.
        for (const std::string& n : OutNames()) {
            if (n == "precious.bin") continue;
            if (c.written) {
                EXPECT_TRUE(Parse(n).ok) << n;
            }
            // Clears the way for the next case. A symbolic link is removed itself and its target
            // left alone, so precious.bin stays for all four.
            std::filesystem::remove_all(out.Folder().HostPath(n));
        }
    }
}

TEST_F(TransferDriverTest, CancelInTheSecondOfThreeFilesShortensItAndTheThirdIsWhole) {
    Open(TransferSong().Take(kMono, 0, 300).Take(kMono, 1000, 300).Take(kMono, 2000, 300));
    // Every update serves the dialog; the 100th of the second file cancels.
    uint32_t ticks = 0;
    // Time moves on by 7 ticks with each reading, so the progress display finds time passed at
    // every update without real waiting.
    SetTickCountSource([&ticks] { return ticks += 7; });
    int updates = 0;
    // Updates of the first and third file are passed over by their title, so the count starts with
    // the second file.
    StDialogHandler::SetStepHook([&](StDialogHandler& h) {
        if (h.GetDialog()->GetDescriptorText() != "T_03_05_002.wav exporting...") return;
        if (++updates == 100) QtTest_::Click(FindPaneByIDChecked<LPushButton>(h.GetDialog(), 3)->GetWidget());
    });
    // Cancelling one file is no failure of the export: the result is true and no alert appears.
    EXPECT_TRUE(Export(kMono, false, kFormatWavPerTake));
    EXPECT_TRUE(UModalAlerts::RecordedAlerts().empty());
    EXPECT_EQ(Parse("T_03_05_001.wav").frames, 300u * 16);
    const QVTest::ParsedWave second = Parse("T_03_05_002.wav");
    ASSERT_TRUE(second.ok) << second.error;
    // The click in the 100th update leaves the 99 blocks before it, 1584 frames, in a file whose
    // header still parses.
    EXPECT_EQ(second.frames, 99u * 16);
    // The shortened file keeps its start position, as only its end was cut.
    EXPECT_EQ(*second.bextTimeReference, 1000u * 16);
    EXPECT_EQ(Parse("T_03_05_003.wav").frames, 300u * 16);
}

TEST_F(TransferDriverTest, NoSongOrNoSelectionIsRefusedWithAMessage) {
    Open(TransferSong().Take(kMono, 0, 300));
    // Made before the refusals, so that a missing source file cannot be their cause.
    const FM::FSSpec in = SourceWav();

    // With the song open and the selection empty, the selection is the one thing that can be
    // refused.
    SetSelectedTracks({});
    EXPECT_FALSE(ExportTrack(destination, kMono, kMono + 8, false, kFormatWav, *progress, "T", 2, 3, 4, "wav"));
    EXPECT_FALSE(ImportWaveFile(in, *progress));
    ForgetCard();
    // Selecting a track again leaves the missing song as the sole reason for the next two
    // refusals.
    SetSelectedTracks({kMono});
    EXPECT_FALSE(ExportTrack(destination, kMono, kMono + 8, false, kFormatWav, *progress, "T", 2, 3, 4, "wav"));
    EXPECT_FALSE(ImportWaveFile(in, *progress));
    EXPECT_EQ(AlertTexts(), (std::vector<QString>{"No virtual track is selected.", "No virtual track is selected.",
                                                  "No song.", "No song."}));
    EXPECT_TRUE(OutNames().empty());
    // No refused call got as far as changing the dialog title.
    EXPECT_EQ(Title(), "Converting");
}

TEST_F(TransferDriverTest, AnImportGoesIntoTheSelectionUnderItsTitle) {
    Open(TransferSong().Take(kMono, 0, 300));
    // Slot 5 is virtual track 5 of track 0, counted from 0, which holds no take yet.
    SetSelectedTracks({5});
    EXPECT_TRUE(ImportWaveFile(SourceWav(), *progress));
    EXPECT_TRUE(UModalAlerts::RecordedAlerts().empty());
    EXPECT_EQ(Title(), "Importing...");
    // The song is selected again before the tracks are looked at. The old take must still be there
    // beside the imported one.
    ASSERT_TRUE(SelectSong(0, false));
    EXPECT_TRUE(TrackHasData(5));
    EXPECT_TRUE(TrackHasData(kMono));
}
