// The file dialogs over Qt's own file dialog: what the callback is told
// and when, the custom area's items, the reply, the titles from string
// list 200, and choices that no volume can name.
#include <QFileDialog>

#include "FrameworkFixture.h"
#include "platform/filemanager/FileManager.h"
#include "platform/framework/LFileChooser.h"
#include "platform/framework/UNavServices.h"
#include "support/TestVolume.h"

namespace {

// Records what the callback is told; its items come from `ditl`.
struct Recorder {
    QByteArray ditl;
    std::vector<NavEventCallbackMessage> selectors;
    std::vector<size_t> selectionSizes;  // of each select entry
    int updates = 0;
    // Starts as a value that is neither noErr nor paramErr, so a test can tell that AddCustomItems
    // was really called.
    OSErr added = 1;
    bool throwOnStart = false;

    // Static, because the dialog takes a plain function; the recorder comes back through the data
    // pointer.
    static void Proc(NavEventCallbackMessage selector, NavCBRec& params, void* data) {
        auto& r = *static_cast<Recorder*>(data);
        // Events are kept out of the list of selectors, since their number depends on how often
        // the window system repaints. Only updates are counted.
        if (selector == kNavCBEvent) {
            if (params.event.what == updateEvt) ++r.updates;
            return;
        }
        r.selectors.push_back(selector);
        if (selector == kNavCBCustomize) {
            // Room for the items below: the popup reaches furthest, to 110 + 120 = 230 across and
            // 20 + 20 = 40 down.
            params.customRect.right = 300;
            params.customRect.bottom = 40;
        }
        if (selector == kNavCBStart) {
            // Thrown after the selector is recorded and before any item is added.
            if (r.throwOnStart) throw LException(err_NilPointer, "thrown in the callback");
            r.added = params.context->AddCustomItems(r.ditl);
        }
        if (selector == kNavCBSelectEntry) r.selectionSizes.push_back(params.selection.size());
    }
};

constexpr const char* kItems =
    "# a label, a box and a popup\n"
    "item static left=0 top=2 width=100 height=20\n"
    "item user left=110 top=2 width=100 height=20\n"
    "item popup left=110 top=20 width=120 height=20 menu \"One\" \"Two\"\n";

}  // namespace

class NavServicesTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        volume.Folder().WriteFile("a.txt", "a");
        volume.Folder().MakeFolder("Sub");
        // An empty name in the root folder gives the folder itself, which the dialogs then take as
        // their starting place.
        ASSERT_EQ(FM::MakeFSSpec(volume.Ref(), FM::kRootFolderID, "", root), FM::noErr);
        options.location = root;
        options.allowMultipleFiles = false;
    }
    void TearDown() override {
        // The responders set by the tests refer to their local variables, so none may outlive its
        // test.
        UNavServices::SetTestResponder({});
        FrameworkTest::TearDown();
    }
    std::string Host(const char* name) const { return volume.Folder().HostPath(name); }

    QVTest::TestVolume volume;
    FM::FSSpec root;
    NavDialogOptions options;
    NavReplyRecord reply;
};

TEST_F(NavServicesTest, StringListsGiveTheirItemsByNumber) {
    // Comments don't count as items, but an empty string does, so the quoted title is number 3.
    // Numbers out of range, such as 0 and 4, and a list that doesn't exist give an empty string
    // and no error.
    UResources::SetForTest("STR#", 300, "# titles\n\"First\"\n\"\"\n\"A \\\"quoted\\\" one\"  # comment\n");
    EXPECT_EQ(UResources::GetIndString(300, 1), "First");
    EXPECT_EQ(UResources::GetIndString(300, 2), "");
    EXPECT_EQ(UResources::GetIndString(300, 3), "A \"quoted\" one");
    EXPECT_EQ(UResources::GetIndString(300, 4), "");
    EXPECT_EQ(UResources::GetIndString(300, 0), "");
    EXPECT_EQ(UResources::GetIndString(301, 1), "");
}

TEST_F(NavServicesTest, TheCallbackIsToldEachStepInOrder) {
    Recorder r;
    r.ditl = kItems;
    UNavServices::SetTestResponder([&](NavDialog& dialog) {
        // Custom items are numbered after the dialog's own, so their numbers must be worked out
        // from this count and not fixed in the code.
        const int16_t first = int16_t(dialog.CountItemsBeforeCustomArea() + 1);
        EXPECT_GT(first, 1) << "the dialog's own items come first";
        int16_t kind = -1;
        Rect box;
        ASSERT_TRUE(dialog.GetDialogItem(first, kind, box));
        EXPECT_EQ(kind, kResourceControlDialogItem);
        // The order is top, left, bottom, right: top 2 and height 20 give bottom 22, left 0 and
        // width 100 give right 100.
        EXPECT_EQ(box, (Rect{2, 0, 22, 100}));
        ASSERT_TRUE(dialog.GetDialogItem(first + 1, kind, box));
        EXPECT_EQ(kind, kUserDialogItem);
        // The list has three items, first to first + 2. The numbers just beyond either end are
        // refused, and so is the dialog's own item before the first.
        EXPECT_FALSE(dialog.GetDialogItem(first + 3, kind, box));
        EXPECT_FALSE(dialog.GetDialogItem(first - 1, kind, box));
        EXPECT_EQ(dialog.SetControlText(first, "Label:"), FM::noErr);
        // A user item is only an area to draw in and has no control that could hold a text.
        EXPECT_EQ(dialog.SetControlText(first + 1, "no control"), FM::paramErr);
        EXPECT_EQ(dialog.GetControlValue(first + 2), 1);
        dialog.ChoosePopupItem(first + 2, 2);
        EXPECT_EQ(dialog.GetControlValue(first + 2), 2);
        EXPECT_EQ(dialog.AddCustomItems(kItems), FM::paramErr) << "a second list";

        // Handles the paints still waiting from the opening, so that the rise in the count below
        // comes from InvalRect and FlushPort alone, without the event loop.
        QCoreApplication::processEvents();
        const int updates = r.updates;
        dialog.InvalRect(box);
        dialog.FlushPort();
        EXPECT_GT(r.updates, updates) << "drawn now";

        dialog.ChooseItem(Host("a.txt"));
        std::vector<FM::FSSpec> selection;
        ASSERT_EQ(dialog.GetSelection(selection), FM::noErr);
        EXPECT_EQ(selection, (std::vector<FM::FSSpec>{{volume.Ref(), FM::kRootFolderID, "a.txt"}}));
        dialog.ShowFolder(Host("Sub"));
        FM::FSSpec location;
        ASSERT_EQ(dialog.GetLocation(location), FM::noErr);
        EXPECT_EQ(location.name, "Sub");
        dialog.ShowFolder(Host(""));
        // Changing folders dropped the earlier choice, so the file must be chosen again before
        // accepting.
        dialog.ChooseItem(Host("a.txt"));
        dialog.Accept();
    });
    ASSERT_EQ(NavGetFile(options, reply, &Recorder::Proc, &r), FM::noErr);
    EXPECT_EQ(r.added, FM::noErr);
    EXPECT_TRUE(reply.validRecord);
    EXPECT_EQ(reply.selection, (std::vector<FM::FSSpec>{{volume.Ref(), FM::kRootFolderID, "a.txt"}}));

    // The folder shown anew leaves nothing under the cursor.
    std::vector<NavEventCallbackMessage> steps = r.selectors;
    // How often the area is adjusted depends on the layout, so these calls are left out of the
    // comparison.
    steps.erase(std::remove(steps.begin(), steps.end(), kNavCBAdjustRect), steps.end());
    EXPECT_EQ(steps, (std::vector<NavEventCallbackMessage>{kNavCBCustomize, kNavCBStart, kNavCBSelectEntry,
                                                           kNavCBNewLocation, kNavCBSelectEntry, kNavCBNewLocation,
                                                           kNavCBSelectEntry, kNavCBAccept, kNavCBTerminate}));
    // The first choice gives 1 and showing Sub clears it, which is told as a selection of 0. Going
    // back to the root changes nothing in the empty selection and is told only as a new location;
    // the second choice gives 1 again.
    EXPECT_EQ(r.selectionSizes, (std::vector<size_t>{1, 0, 1}));
}

TEST_F(NavServicesTest, UnreadableItemsAndAThrowingCallbackLeaveTheDialogWorking) {
    Recorder r;
    // The second line is of an unknown kind. The list is taken whole or not at all, so the valid
    // first item isn't added either.
    r.ditl = "item static left=0 top=2 width=100 height=20\nitem bogus left=1\n";
    UNavServices::SetTestResponder([](NavDialog& dialog) {
        int16_t kind;
        Rect box;
        EXPECT_FALSE(dialog.GetDialogItem(int16_t(dialog.CountItemsBeforeCustomArea() + 1), kind, box));
        dialog.Cancel();
    });
    EXPECT_EQ(NavGetFile(options, reply, &Recorder::Proc, &r), userCanceledErr);
    EXPECT_EQ(r.added, FM::paramErr);
    EXPECT_FALSE(reply.validRecord);

    Recorder thrower;
    thrower.throwOnStart = true;
    UNavServices::SetTestResponder([&](NavDialog& dialog) {
        dialog.ChooseItem(Host("a.txt"));
        dialog.Accept();
    });
    // The exception is reported to the handler and the dialog goes on, so the choice made
    // afterwards is still returned.
    EXPECT_EQ(NavGetFile(options, reply, &Recorder::Proc, &thrower), FM::noErr);
    EXPECT_EQ(caught, std::vector<std::string>{"thrown in the callback (framework exception 'nilP')"});
}

TEST_F(NavServicesTest, TheSaveDialogDesignatesAFolderAndANameThatAVolumeCanName) {
    // The open dialog takes its title from item 3 and the save dialog from item 4, so the first
    // two are only there to fill their places.
    UResources::SetForTest("STR#", 200, "\"\"\n\"\"\n\"Open it\"\n\"Save it\"\n");
    LFileDesignator designator;
    designator.SetDefaultLocation(root);
    // Qt's own question would wait for a person.
    designator.GetDialogOptions().confirmReplacement = false;
    QString title;
    bool stayedOpen = false;
    UNavServices::SetTestResponder([&](NavDialog& dialog) {
        title = dialog.GetFileDialog()->windowTitle();
        // No callback asked for room here, so there is no custom area.
        EXPECT_EQ(dialog.GetCustomArea(), nullptr);
        // A folder that does not exist: the dialog stays, as for a bad name.
        dialog.TypeName(Host("Missing") + "/x.wav");
        dialog.Accept();
        // Read between the two calls of Accept, as the second one closes the dialog.
        stayedOpen = dialog.GetFileDialog()->isVisible();
        dialog.TypeName("a.txt");
        dialog.Accept();
    });
    ASSERT_TRUE(designator.AskDesignateFile(LStr255("Untitled")));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(title, "Save it");
    // SetUp wrote a.txt into the folder, so the name typed last belongs to an existing file.
    EXPECT_TRUE(designator.IsReplacing());
    FM::FSSpec spec;
    designator.GetFileSpec(spec);
    EXPECT_EQ(spec, (FM::FSSpec{volume.Ref(), FM::kRootFolderID, "a.txt"}));
    EXPECT_EQ(volume.Folder().ReadFile("a.txt"), QVTest::ToBytes("a")) << "the dialog itself writes nothing";

    LFileChooser chooser;
    chooser.SetDefaultLocation(root);
    UNavServices::SetTestResponder([&](NavDialog& dialog) {
        title = dialog.GetFileDialog()->windowTitle();
        dialog.Cancel();
    });
    // Cancelling gives false; the title was noted before that, while the dialog still existed.
    EXPECT_FALSE(chooser.AskOpenFile());
    EXPECT_EQ(title, "Open it");
}
