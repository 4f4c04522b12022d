/*
 * Runs the open and save dialogs through one shared Run, which differs only in the runner passed
 * to it. The reply stays in the object, so the file specs are read after a run has returned true.
 */
#include "platform/framework/LFileChooser.h"

#include "platform/framework/LException.h"
#include "platform/framework/UResources.h"

LFileDialogBase::LFileDialogBase(int16_t titleIndex) {
    mOptions.windowTitle = UResources::GetIndString(kTitlesID, titleIndex);
}

LFileDialogBase::~LFileDialogBase() = default;

bool LFileDialogBase::Run(NavRunner runner, NavEventProcPtr eventProc, void* callbackData) {
    // Copied at each run, replacing a location set directly in the options.
    mOptions.location = mDefaultLocation;
    const OSErr err = runner(mOptions, mReply, eventProc, callbackData);
    // A cancel is also a nonzero code, so it must be sorted out before the throw.
    if (err == userCanceledErr) return false;
    if (err != 0) throw LException(err, "the file dialog failed");
    return mReply.validRecord;
}

LFileChooser::LFileChooser() : LFileDialogBase(kTitleIndex) {}

LFileChooser::~LFileChooser() = default;

bool LFileChooser::AskOpenFile() { return RunOpenDialog(nullptr, nullptr); }

bool LFileChooser::RunOpenDialog(NavEventProcPtr eventProc, void* callbackData) {
    return Run(&NavGetFile, eventProc, callbackData);
}

void LFileChooser::GetFileSpec(int index, FM::FSSpec& spec) const {
    // Counts from 1: with two files chosen, 1 and 2 pass while 0 and 3 throw. Testing for less
    // than 1 first keeps a negative index from turning into a huge size_t.
    if (index < 1 || size_t(index) > mReply.selection.size()) Throw_(FM::paramErr);
    spec = mReply.selection[size_t(index - 1)];
}

LFileDesignator::LFileDesignator() : LFileDialogBase(kTitleIndex) {}

LFileDesignator::~LFileDesignator() = default;

bool LFileDesignator::AskDesignateFile(ConstStringPtr defaultName) {
    return RunSaveDialog(defaultName, nullptr, nullptr);
}

bool LFileDesignator::RunSaveDialog(ConstStringPtr defaultName, NavEventProcPtr eventProc, void* callbackData) {
    mOptions.savedFileName = LStr255(defaultName);
    return Run(&NavPutFile, eventProc, callbackData);
}

void LFileDesignator::GetFileSpec(FM::FSSpec& spec) const {
    if (mReply.selection.empty()) Throw_(FM::paramErr);
    spec = mReply.selection.front();
}
