// The convert button's commands from the main window, with the file
// dialogs answered as a person answers them: the export's order and stereo
// rule, its overwrite questions and refusals, the import and its reload,
// and the volume check held from the dialog to the end of the job.
#include <QPainter>

#include "Screenshot.h"
#include "TransferCard.h"
#include "WindowFixture.h"
#include "app/TransferDrivers.h"
#include "card/ErrorMessages.h"
#include "platform/framework/UNavServices.h"
#include "support/ImportCard.h"
#include "support/WaveFileWriter.h"

namespace {

// Virtual track indices: track × 8 + virtual track.
constexpr uint8_t Slot(int track, int vtrack) { return uint8_t(track * 8 + vtrack); }

// A window's picture under a bar with its title, as a window manager shows
// it: the export names the file in hand there.
QImage WithTitleBar(const QImage& window, const std::string& title) {
    constexpr int kBar = 24;
    QImage framed(window.width(), window.height() + kBar, QImage::Format_ARGB32);
    framed.fill(QColor(0xD8, 0xD8, 0xD8));
    QPainter painter(&framed);
    QFont font("DejaVu Sans");
    font.setPixelSize(12);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, window.width(), kBar), Qt::AlignCenter, QString::fromStdString(title));
    painter.drawImage(0, kBar, window);
    return framed;
}

}  // namespace

class CommandTest : public WindowTest {
protected:
    void TearDown() override {
        UNavServices::SetTestResponder({});
        WindowTest::TearDown();
    }

    // The save dialog answered with a name in the output folder and a format.
    void AnswerSave(const std::string& name, int32_t format) {
        UNavServices::SetTestResponder([this, name, format](NavDialog& dialog) {
            volumeCheckedInDialog = main->GetVolumePopup()->IsRepeating();
            dialog.ShowFolder(out->Folder().Path());
            dialog.ChoosePopupItem(int16_t(dialog.CountItemsBeforeCustomArea() + 4), format + 1);
            dialog.TypeName(name);
            dialog.Accept();
        });
    }
    // The open dialog answered with a host file.
    void AnswerOpen(const std::string& hostPath) {
        UNavServices::SetTestResponder([this, hostPath](NavDialog& dialog) {
            volumeCheckedInDialog = main->GetVolumePopup()->IsRepeating();
            dialog.ShowFolder(hostPath.substr(0, hostPath.rfind('/')));
            dialog.ChooseItem(hostPath);
            dialog.Accept();
        });
    }
    void AnswerCancel() {
        UNavServices::SetTestResponder([](NavDialog& dialog) { dialog.Cancel(); });
    }
    // Records the progress dialog's titles in order, and whether the volume
    // was checked while it ran.
    void WatchProgress() {
        StDialogHandler::SetStepHook([this](StDialogHandler& h) {
            const std::string title = h.GetDialog()->GetDescriptorText();
            if (titles.empty() || titles.back() != title) titles.push_back(title);
            if (main->GetVolumePopup()->IsRepeating()) volumeCheckedInJob = true;
        });
    }
    void Convert() { Click(Pane<LPane>("Conv")); }
    std::vector<std::string> OutNames() const { return FolderNames(out->Folder().Path()); }

    // Made after the card, so that the window opens the card: the first
    // volume listed.
    std::unique_ptr<QVTest::TestVolume> out;
    std::vector<std::string> titles;
    bool volumeCheckedInDialog = true;
    bool volumeCheckedInJob = false;
};

class ExportCommandTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        TransferSong song;
        song.Take(Slot(0, 0), 0, 3000).Take(Slot(1, 0), 0, 3000);
        for (uint8_t slot : {Slot(2, 3), Slot(0, 5), Slot(2, 1)}) song.Take(slot, 0, 20);
        song.WriteTo(card);
        out = std::make_unique<QVTest::TestVolume>();
        Open();
        ASSERT_TRUE(IsSongLoaded());
        WatchProgress();
    }
    QVTest::TestVolume card;
};

TEST_F(ExportCommandTest, TracksGoByTrackThenVirtualTrackAndALinkedPairOnce) {
    struct Case {
        const char* what;
        bool linked;
        std::vector<std::pair<int, int>> clicks;
        std::vector<std::string> files;  // in the order they were written
    } cases[] = {
        {"a linked pair", true, {{0, 0}}, {"T_0102_01.wav"}},
        {"the same pair unlinked", false, {{0, 0}, {1, 0}}, {"T_01_01.wav", "T_02_01.wav"}},
        {"mono tracks", false, {{2, 3}, {0, 5}, {2, 1}}, {"T_01_06.wav", "T_03_02.wav", "T_03_04.wav"}},
        // A selected partner whose link is on makes the pair, whichever was clicked.
        {"a pair clicked from its odd track", true, {{1, 0}}, {"T_0102_01.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Choose(Songs(), 1);  // clears the selection and the links
        if (c.linked) ClickLink(0);
        for (auto [t, v] : c.clicks) ClickTrack(t, v);
        titles.clear();
        for (const std::string& n : OutNames()) std::filesystem::remove(out->Folder().HostPath(n));
        AnswerSave("T", kFormatWav);
        Convert();
        std::vector<std::string> expected;
        for (const std::string& f : c.files) expected.push_back(f + " exporting...");
        EXPECT_EQ(titles, expected);
        std::vector<std::string> sorted = c.files;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(OutNames(), sorted);
        EXPECT_TRUE(UModalAlerts::RecordedAlerts().empty());
        // The export keeps the selection.
        EXPECT_TRUE(main->GetTrackButton(c.clicks[0].first, c.clicks[0].second)->IsSelected());
    }
}

TEST_F(ExportCommandTest, TheVolumeCheckWaitsFromTheDialogToTheEndOfTheJob) {
    ClickTrack(0, 5);
    AnswerSave("T", kFormatAiff);
    ASSERT_TRUE(main->GetVolumePopup()->IsRepeating());
    Convert();
    EXPECT_FALSE(volumeCheckedInDialog);
    EXPECT_FALSE(volumeCheckedInJob);
    EXPECT_TRUE(main->GetVolumePopup()->IsRepeating());
    EXPECT_EQ(OutNames(), std::vector<std::string>{"T_01_06.aif"});

    // A cancelled dialog changes nothing: selection, song, check.
    const std::vector<std::string> matrix = Matrix();
    AnswerCancel();
    Convert();
    EXPECT_EQ(Matrix(), matrix);
    EXPECT_TRUE(IsSongLoaded());
    EXPECT_TRUE(main->GetVolumePopup()->IsRepeating());
    EXPECT_EQ(OutNames(), std::vector<std::string>{"T_01_06.aif"});
    EXPECT_TRUE(UModalAlerts::RecordedAlerts().empty());
}

TEST_F(ExportCommandTest, DecliningTheSecondTracksFirstFileEndsTheExport) {
    ClickTrack(2, 3);
    ClickTrack(0, 5);
    ClickTrack(2, 1);
    const QVTest::Bytes old = QVTest::ToBytes("kept");
    out->Folder().WriteFile("T_03_02.wav", old);
    UModalAlerts::SetTestResponder([](const UModalAlerts::AlertRecord&) { return int16_t(2); });
    AnswerSave("T", kFormatWav);
    Convert();
    EXPECT_EQ(AlertTexts(), std::vector<QString>{"T_03_02.wav already exists.\nDo you overwrite?"});
    EXPECT_EQ(OutNames(), (std::vector<std::string>{"T_01_06.wav", "T_03_02.wav"}));
    EXPECT_EQ(out->Folder().ReadFile("T_03_02.wav"), old);
    EXPECT_TRUE(main->GetVolumePopup()->IsRepeating());
}

TEST_F(ExportCommandTest, ANameThatWouldLeadElsewhereIsRefused) {
    ClickTrack(0, 5);
    AnswerSave("a:b", kFormatWav);
    Convert();
    EXPECT_EQ(AlertTexts(), std::vector<QString>{"The name cannot be used for the exported files: it holds a '/', "
                                                 "a ':' or a control character."});
    EXPECT_TRUE(OutNames().empty());
    EXPECT_TRUE(main->GetVolumePopup()->IsRepeating());
}

TEST_F(ExportCommandTest, AnExceptionInTheJobEndsItQuietly) {
    ClickTrack(0, 5);
    // A progress dialog without its panes cannot be made.
    UResources::SetForTest("PPob", 1001, "object dlog\n  pane id=0 width=100 height=60\n  window modal=1\n");
    AnswerSave("T", kFormatWav);
    Convert();
    EXPECT_TRUE(UModalAlerts::RecordedAlerts().empty());
    EXPECT_TRUE(caught.empty()) << caught.front();
    EXPECT_TRUE(OutNames().empty());
    EXPECT_TRUE(main->GetVolumePopup()->IsRepeating());
}

TEST_F(ExportCommandTest, TheProgressDialogDuringAnExport) {
    ClickLink(0);
    ClickTrack(0, 0);
    // Every update serves the dialog; the picture is taken at block 1234.
    uint32_t ticks = 0;
    SetTickCountSource([&ticks] { return ticks += 7; });
    int updates = 0;
    QImage shot;
    StDialogHandler::SetStepHook([&](StDialogHandler& h) {
        if (++updates == 1235) shot = WithTitleBar(h.GetDialog()->RenderImage(), h.GetDialog()->GetDescriptorText());
    });
    AnswerSave("Untitled", kFormatAiff);
    Convert();
    EXPECT_EQ(OutNames(), std::vector<std::string>{"Untitled_0102_01.aif"});
    QVTest::ExpectScreenshot(shot, "progress-dialog-exporting");
}

class ImportCommandTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        QVTest::ImportSongSpec spec;
        spec.rateCode = 2;  // 32 kHz: 2001 blocks are enough
        card = std::make_unique<QVTest::ImportCard>(spec);
        QVTest::WavSpec wav;
        wav.sampleRate = 32000;
        wav.samples = QVTest::TestSignal(1, 2001 * 16);
        card->AddSource("in.wav", QVTest::MakeWav(wav));
        card->AddSource("notes.txt", QVTest::ToBytes("not a wave file"));
        out = std::make_unique<QVTest::TestVolume>();
        Open();
        ASSERT_TRUE(IsSongLoaded());
        Click(Pane<LPane>("Load"));
        ASSERT_EQ(main->GetMode(), 0);
        ClickTrack(3, 2);
        before = card->Snapshot();
    }
    // After every import the song is the card's again: no selection, and
    // nothing left to convert.
    void ExpectReloaded() {
        for (int t = 0; t < 8; ++t)
            for (int v = 0; v < 8; ++v) EXPECT_FALSE(main->GetTrackButton(t, v)->IsSelected()) << t << v;
        EXPECT_FALSE(Pane<LPane>("Conv")->IsEnabled());
        EXPECT_TRUE(main->GetVolumePopup()->IsRepeating());
        EXPECT_FALSE(volumeCheckedInDialog);
    }
    std::unique_ptr<QVTest::ImportCard> card;
    std::map<std::string, QVTest::Bytes> before;
};

TEST_F(ImportCommandTest, AnImportedTakeShowsOnItsVirtualTrack) {
    EXPECT_FALSE(TrackHasData(Slot(3, 2)));
    AnswerOpen(card->SourceHostPath("in.wav"));
    Convert();
    EXPECT_TRUE(UModalAlerts::RecordedAlerts().empty());
    EXPECT_TRUE(TrackHasData(Slot(3, 2)));
    ExpectReloaded();
    EXPECT_NE(card->Snapshot(), before);
    // Back in export mode the new take can be chosen.
    Click(Pane<LPane>("Save"));
    ClickTrack(3, 2);
    EXPECT_TRUE(main->GetTrackButton(3, 2)->IsSelected());
}

TEST_F(ImportCommandTest, ACancelledOpenDialogChangesNothing) {
    const std::vector<std::string> matrix = Matrix();
    AnswerCancel();
    Convert();
    EXPECT_EQ(Matrix(), matrix) << "the selection stays";
    EXPECT_TRUE(Pane<LPane>("Conv")->IsEnabled());
    EXPECT_TRUE(main->GetVolumePopup()->IsRepeating());
    EXPECT_EQ(card->Snapshot(), before);
    EXPECT_TRUE(UModalAlerts::RecordedAlerts().empty());
}

TEST_F(ImportCommandTest, ATextFileIsRefusedWith10AndTheSongIsUntouched) {
    AnswerOpen(card->SourceHostPath("notes.txt"));
    Convert();
    EXPECT_EQ(AlertTexts(), std::vector<QString>{QVLib::QV::ErrorMessage(10).data()});
    EXPECT_EQ(card->Snapshot(), before);
    ExpectReloaded();
}

TEST_F(ImportCommandTest, ACancelledImportShowsNothingAndLeavesTheSong) {
    StDialogHandler::SetStepHook(
        [](StDialogHandler& h) { QtTest_::Click(FindPaneByIDChecked<LPushButton>(h.GetDialog(), 3)->GetWidget()); });
    AnswerOpen(card->SourceHostPath("in.wav"));
    Convert();
    EXPECT_TRUE(UModalAlerts::RecordedAlerts().empty());
    EXPECT_EQ(card->Snapshot(), before);
    EXPECT_FALSE(TrackHasData(Slot(3, 2)));
    ExpectReloaded();
}

TEST_F(ImportCommandTest, AnExceptionInTheImportStillReloadsTheSong) {
    UResources::SetForTest("PPob", 1001, "object dlog\n  pane id=0 width=100 height=60\n  window modal=1\n");
    AnswerOpen(card->SourceHostPath("in.wav"));
    Convert();
    EXPECT_TRUE(UModalAlerts::RecordedAlerts().empty());
    EXPECT_TRUE(caught.empty());
    EXPECT_EQ(card->Snapshot(), before);
    ExpectReloaded();
}
