#pragma once

// LApplication: the top of the chain of command and the run loop. The
// program makes its QApplication first, then one application object, and
// calls Run.
#include <string>

#include "platform/framework/LCommander.h"

// What the platform offers. Qt always draws themed controls.
namespace UEnvironment {
enum Feature { env_HasAppearance };
inline bool HasFeature(Feature) { return true; }
}  // namespace UEnvironment
// Nothing to register with Qt; kept so start-up reads as on every platform.
inline OSErr RegisterAppearanceClient() { return 0; }

class LApplication : public LCommander {
public:
    LApplication();
    ~LApplication() override;

    static LApplication* GetApplication();

    // Runs the initialisation hook, then the event loop until the quit
    // command. An exception out of the hook ends Run without the loop: the
    // result is then false and GetStartupError says what went wrong.
    //
    // Programs are driven from outside the same way a person drives them:
    // the key names in QV_TEST_KEYS ("Escape", separated by blanks) are
    // pressed in the active window once the loop runs.
    bool Run();
    const std::string& GetStartupError() const { return mStartupError; }

    // The initialisation hook, run once before the event loop starts.
    virtual void OpenMainWindow() {}
    // The about box, for command 1.
    virtual void ShowAboutBox() {}

    // Command 1 shows the about box, command 10 quits.
    bool ObeyCommand(CommandT command, void* ioParam) override;
    // Ends the event loop (or keeps Run from entering it).
    virtual void DoQuit();
    bool IsQuitting() const { return mQuitting; }

private:
    bool mQuitting = false;
    bool mRunning = false;
    std::string mStartupError;
};
