// The open and save dialogs on Qt's own file dialog, driven as a person
// drives them: the open dialog's panel for the item under the cursor, the
// save dialog's format and free space, and both with their panels filled
// in pictures.
#include <sys/stat.h>

#include <QComboBox>
#include <QFileDialog>
#include <QRegularExpression>

#include "AppCard.h"
#include "AppFixture.h"
#include "Screenshot.h"
#include "app/CWaveFileChooser.h"
#include "app/CWaveFileDesignator.h"
#include "app/WaveDialogPanel.h"

namespace {

using Texts = std::array<std::string, 5>;

// Copies the five boxes in the order format, sample rate, channels, converted size and free space,
// so that a reading stays as it was when the panel changes later.
Texts TextsOf(const CWaveFileChooser& chooser) {
    Texts texts;
    const auto values = chooser.GetValueTexts();
    for (size_t i = 0; i < texts.size(); ++i) texts[i] = values[i].ToString();
    return texts;
}

QVTest::TestVolume::Options WithCapacity() {
    // A capacity makes the free space the same on every machine.
    QVTest::TestVolume::Options options;
    options.capacity = 5'000'000;
    return options;
}

}  // namespace

// Drives the dialogs through a responder, which has to be installed before AskOpenFile or
// AskDesignateFile is called and ends each run with Accept or Cancel. Two volumes are in play: the
// card supplies the open song that converted sizes are worked out for, and the other holds the
// files and folders the dialogs browse. The expected free space and sizes come from the same
// functions the application uses, so these tests check what is shown and when, not the arithmetic.
class FileDialogTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        CreateConverterCore();
        WriteCardSongs(card, {{.number = 1}});
        ASSERT_TRUE(OpenCardVolume(card.Ref(), false));
        ASSERT_TRUE(SelectSong(0, false));

        WriteWaveFilesToDescribe(files.Folder());
        files.Folder().MakeFolder("Folder");
        // A named pipe is neither a folder nor a regular file, and opening one to read waits for a
        // writer.
        ASSERT_EQ(mkfifo(files.Folder().HostPath("fifo").c_str(), 0666), 0);
        // An empty name gives the spec of the folder itself, here the root where the dialogs
        // start.
        ASSERT_EQ(FM::MakeFSSpec(files.Ref(), FM::kRootFolderID, "", root), FM::noErr);
    }
    void TearDown() override {
        // The responders hold references to locals of the test body, which are gone by now.
        UNavServices::SetTestResponder({});
        DisposeConverterCore();
        AppTest::TearDown();
        FM::ResetTestSeams();
    }

    std::string Host(const char* name) const { return files.Folder().HostPath(name); }
    // Put together without asking the catalog, so it can also name a file that does not exist,
    // such as "Take".
    FM::FSSpec Spec(const char* name) const { return {files.Ref(), FM::kRootFolderID, name}; }
    std::string FreeSpace() const { return WaveDialogPanel::FreeSpaceText(files.Ref()).ToString(); }
    std::string ConvertSize(const char* name) const {
        WaveFileSummary summary;
        // A fatal assertion cannot be used in a function that returns a value, so a failure is
        // recorded and the text is still built.
        EXPECT_TRUE(GetWaveFileInfo(Spec(name), summary));
        LStr255 text;
        return FormatByteCount(summary.convertSize, text).ToString();
    }

    QVTest::TestVolume card;
    QVTest::TestVolume files{WithCapacity()};
    FM::FSSpec root;
};

TEST_F(FileDialogTest, TheOpenDialogsPanelDescribesTheItemUnderTheCursor) {
    CWaveFileChooser chooser;
    chooser.SetDefaultLocation(root);
    // Seven readings are collected: one before anything is chosen, five for the items and one
    // after moving to another folder. The last shows that the details of an earlier item do not
    // linger.
    std::vector<Texts> seen;
    QString title;
    UNavServices::SetTestResponder([&](NavDialog& dialog) {
        title = dialog.GetFileDialog()->windowTitle();
        seen.push_back(TextsOf(chooser));  // nothing under the cursor yet
        for (const char* name : {"stereo.wav", "mono.aif", "Folder", "notes.txt", "fifo"}) {
            dialog.ChooseItem(Host(name));
            seen.push_back(TextsOf(chooser));
        }
        dialog.ShowFolder(Host("Folder"));
        seen.push_back(TextsOf(chooser));
        dialog.Cancel();
    });
    EXPECT_FALSE(chooser.AskOpenFile());

    const std::string free = FreeSpace();
    // The pattern asks for at least one comma group: "4,900,000" fits, "500" does not. It checks
    // the form separately, since the expected text comes from the panel's own function.
    EXPECT_TRUE(QString::fromStdString(free).contains(QRegularExpression("^\\d{1,3}(,\\d{3})+$"))) << free;
    const std::vector<Texts> expected = {
        {"", "", "", "", free},
        {"Windows RIFF Wave", "44100", "2", ConvertSize("stereo.wav"), free},
        {"Apple AIFF Wave", "32000", "1", ConvertSize("mono.aif"), free},
        {"", "", "", "", free},  // a folder
        {"", "", "", "", free},  // a text file
        {"", "", "", "", free},  // a FIFO is never opened: it would block
        {"", "", "", "", free},  // another folder, nothing under the cursor
    };
    EXPECT_EQ(seen, expected);
    EXPECT_NE(expected[1][3].find(','), std::string::npos) << "convert sizes have commas";
    EXPECT_EQ(title, "Import a WAV or AIFF File");
}

TEST_F(FileDialogTest, TheOpenDialogGivesTheChosenFile) {
    CWaveFileChooser chooser;
    chooser.SetDefaultLocation(root);
    UNavServices::SetTestResponder([&](NavDialog& dialog) {
        // The text file is chosen first, so the result must follow the last choice.
        dialog.ChooseItem(Host("notes.txt"));
        dialog.ChooseItem(Host("stereo.wav"));
        dialog.Accept();
    });
    ASSERT_TRUE(chooser.AskOpenFile());
    FM::FSSpec chosen;
    // Files count from 1; with one file chosen, index 2 raises.
    chooser.GetFileSpec(1, chosen);
    EXPECT_EQ(chosen, Spec("stereo.wav"));
    EXPECT_THROW(chooser.GetFileSpec(2, chosen), LException);
}

TEST_F(FileDialogTest, AFailingPanelLeavesTheDialogWorking) {
    // Dialog items the framework cannot read: the panel stays empty.
    UResources::SetForTest("DITL", CWaveFileChooser::kCustomItemsID, "item bogus left=0\n");
    CWaveFileChooser chooser;
    chooser.SetDefaultLocation(root);
    UNavServices::SetTestResponder([&](NavDialog& dialog) {
        dialog.ChooseItem(Host("stereo.wav"));
        // All five texts are empty, free space too, unlike a working panel, which shows the free
        // space even for a folder.
        EXPECT_EQ(TextsOf(chooser), Texts{});
        dialog.Accept();
    });
    EXPECT_TRUE(chooser.AskOpenFile());
}

TEST_F(FileDialogTest, TheSaveDialogsFormatIsThePopupsItemWhenAccepted) {
    struct Case {
        int32_t item;  // 0: the popup is never touched
        int32_t formatIndex;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}};
    // Popup items count from 1 and format indices from 0, so item 3 gives index 2. An untouched
    // popup gives 0, which is AIFF.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        CWaveFileDesignator designator;
        designator.SetDefaultLocation(root);
        QStringList items;
        QString title;
        UNavServices::SetTestResponder([&](NavDialog& dialog) {
            title = dialog.GetFileDialog()->windowTitle();
            auto* popup = dialog.GetCustomArea()->findChild<QComboBox*>();
            // A missing popup leaves the list empty, so the comparison at the end fails and the
            // test does not crash.
            for (int i = 0; popup && i < popup->count(); ++i) items << popup->itemText(i);
            if (c.item != 0) {
                // Another item first: only the one at the end counts.
                const int16_t popupItem = int16_t(dialog.CountItemsBeforeCustomArea() + 4);
                dialog.ChoosePopupItem(popupItem, 3);
                dialog.ChoosePopupItem(popupItem, c.item);
            }
            dialog.TypeName("Take");
            dialog.Accept();
        });
        ASSERT_TRUE(designator.AskDesignateFile(LStr255("Untitled")));
        EXPECT_EQ(designator.GetFormatIndex(), c.formatIndex);
        FM::FSSpec designated;
        designator.GetFileSpec(designated);
        EXPECT_EQ(designated, Spec("Take"));
        // No file named "Take" exists in the folder, so there is nothing to replace.
        EXPECT_FALSE(designator.IsReplacing());
        EXPECT_EQ(designator.GetFreeSpaceText().ToString(), FreeSpace());
        EXPECT_EQ(title, "Export Tracks");
        EXPECT_EQ(items, (QStringList{"AIFF", "WAV", "WAV, one file per take"}));
    }
}

TEST_F(FileDialogTest, ACancelledSaveDialogDesignatesNothing) {
    CWaveFileDesignator designator;
    designator.SetDefaultLocation(root);
    UNavServices::SetTestResponder([&](NavDialog& dialog) {
        // A format is picked before cancelling, to show that a touched popup alone designates
        // nothing.
        dialog.ChoosePopupItem(int16_t(dialog.CountItemsBeforeCustomArea() + 4), 2);
        dialog.Cancel();
    });
    EXPECT_FALSE(designator.AskDesignateFile(LStr255("Untitled")));
    EXPECT_FALSE(designator.IsValid());
    FM::FSSpec designated;
    // Without a valid designation, asking for the file raises and does not hand back an empty
    // spec.
    EXPECT_THROW(designator.GetFileSpec(designated), LException);
}

TEST_F(FileDialogTest, FreeSpaceThatCannotBeAskedIsAnEmptyBox) {
    // This reference belongs to no volume. The box stays empty, so that an unknown amount is not
    // shown as 0.
    EXPECT_EQ(WaveDialogPanel::FreeSpaceText(FM::VolumeRef(-32000)).ToString(), "");
    EXPECT_EQ(WaveDialogPanel::FreeSpaceText(files.Ref()).ToString(), FreeSpace());
    EXPECT_FALSE(FreeSpace().empty());
}

TEST_F(FileDialogTest, BothDialogsWithTheirPanelsFilled) {
    // The whole dialogs for a person to look at; their panels, which hold
    // nothing of the machine, are compared with their references.
    QDir shots(QV_TEST_TMP);
    // Saving a picture does not create its folder, so the folder has to be there first.
    shots.mkpath("screenshots");
    CWaveFileChooser chooser;
    chooser.SetDefaultLocation(root);
    UNavServices::SetTestResponder([&](NavDialog& dialog) {
        // A fixed size keeps the pictures from depending on the size Qt would choose.
        dialog.GetFileDialog()->resize(760, 520);
        dialog.ChooseItem(Host("stereo.wav"));
        // Lets waiting layout and paint events run, so that the picture shows the panel after the
        // choice.
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog.GetFileDialog()->grab().save(shots.filePath("screenshots/open-dialog-whole.png")));
        QVTest::ExpectScreenshot(dialog.GetCustomArea()->grab().toImage(), "open-dialog-panel");
        dialog.Cancel();
    });
    chooser.AskOpenFile();

    CWaveFileDesignator designator;
    designator.SetDefaultLocation(root);
    UNavServices::SetTestResponder([&](NavDialog& dialog) {
        dialog.GetFileDialog()->resize(760, 520);
        // Item 3 has the longest text of the three formats, so the picture also shows whether it
        // fits the popup.
        dialog.ChoosePopupItem(int16_t(dialog.CountItemsBeforeCustomArea() + 4), 3);
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog.GetFileDialog()->grab().save(shots.filePath("screenshots/save-dialog-whole.png")));
        QVTest::ExpectScreenshot(dialog.GetCustomArea()->grab().toImage(), "save-dialog-panel");
        dialog.Cancel();
    });
    designator.AskDesignateFile(LStr255("Untitled"));
}
