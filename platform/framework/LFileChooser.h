#pragma once

// The framework's open and save file dialogs over Navigation Services. The
// window titles are items 3 (open) and 4 (save) of string list 200. A
// program's own dialog derives from one of them, overrides the ask
// operation and runs the dialog with its own event callback.
#include <optional>

#include "platform/filemanager/FileManagerTypes.h"
#include "platform/framework/UNavServices.h"

// What both dialogs hold: their options, the folder they start in, and
// the user's reply.
class LFileDialogBase {
public:
    static constexpr ResIDT kTitlesID = 200;

    virtual ~LFileDialogBase();
    LFileDialogBase(const LFileDialogBase&) = delete;
    LFileDialogBase& operator=(const LFileDialogBase&) = delete;

    bool IsValid() const { return mReply.validRecord; }
    NavDialogOptions& GetDialogOptions() { return mOptions; }
    // The folder the dialog shows at the start; without one, Qt's choice.
    void SetDefaultLocation(const FM::FSSpec& folder) { mDefaultLocation = folder; }

protected:
    explicit LFileDialogBase(int16_t titleIndex);

    using NavRunner = OSErr (*)(const NavDialogOptions&, NavReplyRecord&, NavEventProcPtr, void*);
    // Runs the dialog with the options and a callback: true when the user
    // chose, false after a cancel; another error raises the framework's
    // exception with its code.
    bool Run(NavRunner runner, NavEventProcPtr eventProc, void* callbackData);

    NavReplyRecord mReply;
    NavDialogOptions mOptions;
    std::optional<FM::FSSpec> mDefaultLocation;
};

class LFileChooser : public LFileDialogBase {
public:
    static constexpr int16_t kTitleIndex = 3;

    LFileChooser();
    ~LFileChooser() override;

    // Runs the open dialog, every file listed; true when one was chosen.
    virtual bool AskOpenFile();
    // The chosen item n (from 1); raises paramErr when there is none.
    void GetFileSpec(int index, FM::FSSpec& spec) const;

protected:
    bool RunOpenDialog(NavEventProcPtr eventProc, void* callbackData);
};

class LFileDesignator : public LFileDialogBase {
public:
    static constexpr int16_t kTitleIndex = 4;

    LFileDesignator();
    ~LFileDesignator() override;

    // Runs the save dialog with a name to start from; true when a file was
    // designated.
    virtual bool AskDesignateFile(ConstStringPtr defaultName);
    // Whether an item of the designated name exists.
    bool IsReplacing() const { return mReply.replacing; }
    // The designated file: its folder and name; raises paramErr when none.
    void GetFileSpec(FM::FSSpec& spec) const;

protected:
    bool RunSaveDialog(ConstStringPtr defaultName, NavEventProcPtr eventProc, void* callbackData);
};
