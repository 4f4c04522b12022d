#pragma once

// The application: registers the pane classes that the window resources
// name, makes the one converter core, opens the main window, and shows the
// about box with the program's version. Quitting is the framework's
// command 10, which the main window issues.
#include "platform/framework/LApplication.h"

class LWindow;

class CConverterApp : public LApplication {
public:
    static constexpr ResIDT kAboutBoxID = 1002;
    static constexpr MessageT kAboutOKMessage = 900;
    static constexpr ResIDT kMenuBarID = 128;

    CConverterApp();
    ~CConverterApp() override;

    // The framework's classes, then the application's own.
    static void RegisterClasses();

    void OpenMainWindow() override;
    void ShowAboutBox() override;
    // Appends the bundle's version to the text of the dialog's pane 'VERS'.
    static void SetVersionText(LWindow* dialog);
};
