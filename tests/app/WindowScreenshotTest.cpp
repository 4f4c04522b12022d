// The main window as a user sees it, compared with its reference pictures
// (Screenshot.h): export mode with a linked stereo selection, import mode
// with a pair selected, a POCKETQV song, and no card.
#include <QImage>

#include "Screenshot.h"
#include "WindowFixture.h"
#include "app/CConverterApp.h"

namespace {

QVTest::TestVolume::Options Named(const char* name) {
    QVTest::TestVolume::Options options;
    options.name = name;
    return options;
}

}  // namespace

class WindowScreenshotTest : public WindowTest {
protected:
    void Save(const char* name) {
        // As the application opens it: with the menu bar along its top.
        main->InstallMenuBar(CConverterApp::kMenuBarID);
        QCoreApplication::processEvents();
        QImage image = main->RenderImage();
        EXPECT_EQ(image.size(), QSize(main->GetWidth(), main->GetHeight()));
        QVTest::ExpectScreenshot(image, name);
    }
    void WriteDemoCard(const QVTest::TestVolume& volume) {
        WriteCardSongs(
            volume,
            {{.number = 1, .modelRow = 4, .name = "Evening take", .takes = {0, 1, 8, 9, 17, 33, 41, 48, 56, 63}},
             {.number = 2, .modelRow = 0, .modeCode = 1, .name = "Four tracks", .takes = {0, 9, 18}},
             {.number = 3, .modelRow = 5, .modeCode = 4, .name = "Pocket idea", .takes = {0, 8, 16, 24, 40}}});
    }
};

TEST_F(WindowScreenshotTest, ExportWithALinkedStereoSelection) {
    QVTest::TestVolume volume(Named("QV CARD"));
    WriteDemoCard(volume);
    Open();
    ClickLink(0);
    ClickTrack(0, 0);
    ClickTrack(0, 1);
    ClickTrack(4, 1);
    ClickTrack(7, 7);
    ASSERT_TRUE(main->GetLinkBorder(0, 0)->IsLinked());
    ASSERT_TRUE(main->GetLinkBorder(2, 1)->IsLinked());
    Save("main-export-linked");
}

TEST_F(WindowScreenshotTest, ImportWithAPairSelected) {
    QVTest::TestVolume volume(Named("QV CARD"));
    WriteDemoCard(volume);
    Open();
    Click(Pane<LPane>("Load"));
    ClickTrack(2, 3);
    ClickTrack(3, 3);
    ASSERT_EQ(Matrix()[3], ". .|s s|. .|. .");
    Save("main-import-pair");
}

TEST_F(WindowScreenshotTest, APocketSong) {
    QVTest::TestVolume volume(Named("QV CARD"));
    WriteDemoCard(volume);
    Open();
    Choose(Songs(), 3);
    ClickTrack(1, 0);
    ClickTrack(2, 0);
    Save("main-pocketqv");
}

TEST_F(WindowScreenshotTest, NoCard) {
    QVTest::TestVolume volume(Named("USB DISK"));
    Open();
    Save("main-no-card");
}
