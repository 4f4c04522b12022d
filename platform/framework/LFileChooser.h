#pragma once

// The framework's open and save file dialogs over Navigation Services. The
// window titles are items 3 (open) and 4 (save) of string list 200. A
// program's own dialog derives from one of them, overrides the ask
// operation and runs the dialog with its own event callback.
#include <optional>

#include "platform/filemanager/FileManagerTypes.h"
#include "platform/framework/UNavServices.h"

class LFileChooser {
public:
    static constexpr ResIDT kTitlesID = 200;
    static constexpr int16_t kTitleIndex = 3;

    LFileChooser();
    virtual ~LFileChooser();
    LFileChooser(const LFileChooser&) = delete;
    LFileChooser& operator=(const LFileChooser&) = delete;

    // Runs the open dialog, every file listed; true when one was chosen.
    // An error other than a cancel raises the framework's exception with
    // its code.
    virtual bool AskOpenFile();

    bool IsValid() const { return mReply.validRecord; }
    // The chosen item n (from 1); raises paramErr when there is none.
    void GetFileSpec(int index, FM::FSSpec& spec) const;

    NavDialogOptions& GetDialogOptions() { return mOptions; }
    // The folder the dialog shows at the start; without one, Qt's choice.
    void SetDefaultLocation(const FM::FSSpec& folder) { mDefaultLocation = folder; }

protected:
    // Runs the dialog with the chooser's options and a callback.
    bool RunOpenDialog(NavEventProcPtr eventProc, void* callbackData);

    NavReplyRecord mReply;
    NavDialogOptions mOptions;
    std::optional<FM::FSSpec> mDefaultLocation;
};

class LFileDesignator {
public:
    static constexpr ResIDT kTitlesID = 200;
    static constexpr int16_t kTitleIndex = 4;

    LFileDesignator();
    virtual ~LFileDesignator();
    LFileDesignator(const LFileDesignator&) = delete;
    LFileDesignator& operator=(const LFileDesignator&) = delete;

    // Runs the save dialog with a name to start from; true when a file was
    // designated. It never asks before a replacement itself. An error other
    // than a cancel raises the framework's exception with its code.
    virtual bool AskDesignateFile(ConstStringPtr defaultName);

    bool IsValid() const { return mReply.validRecord; }
    // Whether an item of the designated name exists.
    bool IsReplacing() const { return mReply.replacing; }
    // The designated file: its folder and name; raises paramErr when none.
    void GetFileSpec(FM::FSSpec& spec) const;

    NavDialogOptions& GetDialogOptions() { return mOptions; }
    void SetDefaultLocation(const FM::FSSpec& folder) { mDefaultLocation = folder; }

protected:
    bool RunSaveDialog(ConstStringPtr defaultName, NavEventProcPtr eventProc, void* callbackData);

    NavReplyRecord mReply;
    NavDialogOptions mOptions;
    std::optional<FM::FSSpec> mDefaultLocation;
};
