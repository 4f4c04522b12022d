/*
 * Makes window resources usable and runs the program's two windows. The constructor registers a
 * creator for each four-character code, which has to happen before a window holding such panes is
 * built from its resource. The main window then stays open under the application as its commander,
 * while the about box runs in a loop of its own until it is dismissed.
 */
#include "app/CConverterApp.h"

#include "app/CMainWindow.h"
#include "app/CPicButton.h"
#include "app/CStaticText.h"
#include "app/CVolumePopup.h"
#include "app/ConverterFacade.h"
#include "platform/framework/LStandardControls.h"
#include "platform/framework/StDialogHandler.h"
#include "platform/framework/UBundle.h"
#include "platform/framework/UReanimator.h"

namespace {
constexpr PaneIDT kVersionPane = FourCharCode("VERS");
}  // namespace

CConverterApp::CConverterApp() {
    if (UEnvironment::HasFeature(UEnvironment::env_HasAppearance)) RegisterAppearanceClient();
    RegisterClasses();
}

CConverterApp::~CConverterApp() = default;

void CConverterApp::RegisterClasses() {
    URegistrar::RegisterClass_<LDialogBox>(FourCharCode("dlog"));
    URegistrar::RegisterClass_<LWindow>(FourCharCode("wind"));
    URegistrar::RegisterClass_<LIconPane>(FourCharCode("icnp"));
    UControlRegistry::RegisterClasses();
    URegistrar::RegisterClass(FourCharCode("Mwnd"), CreateMainWindowFromStream);
    URegistrar::RegisterClass(FourCharCode("Vpop"), CreateVolumePopupFromStream);
    URegistrar::RegisterClass(FourCharCode("Ctxt"), CreateStaticTextFromStream);
    URegistrar::RegisterClass(FourCharCode("Pbtn"), CreatePicButtonFromStream);
}

void CConverterApp::OpenMainWindow() {
    // Must come before the window, which already opens the selected card while it is being
    // created.
    CreateConverterCore();
    LWindow* window = LWindow::CreateWindow(CMainWindow::kWindowID, this);
    // The menu bar of this platform belongs to the main window.
    window->InstallMenuBar(kMenuBarID);
    window->Show();
}

void CConverterApp::ShowAboutBox() {
    StDialogHandler handler(kAboutBoxID, this);
    SetVersionText(handler.GetDialog());
    handler.GetDialog()->Show();
    // A quit ends the loop too, so an open about box does not hold it up.
    while (!IsQuitting() && handler.DoDialog() != kAboutOKMessage) {
    }
}

void CConverterApp::SetVersionText(LWindow* dialog) {
    LPane* pane = FindPaneByIDChecked<LPane>(dialog, kVersionPane);
    std::optional<std::string> version = UBundle::GetInfoValue("CFBundleShortVersionString");
    if (!version) throw LException(err_NilPointer, "the bundle gives no CFBundleShortVersionString");
    // The resource's text stays in front: "Version " and 1.2 give "Version 1.2". A second call on
    // the same dialog would append the number again.
    LStr255 text = pane->GetDescriptorText();
    text += *version;
    pane->SetDescriptor(text);
}
