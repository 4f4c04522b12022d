#include "platform/framework/LFileChooser.h"

#include "platform/framework/LException.h"
#include "platform/framework/UResources.h"

namespace {

// A cancel is no error; anything else raises.
bool ResultOf(OSErr err, const NavReplyRecord& reply) {
    if (err == userCanceledErr) return false;
    if (err != 0) throw LException(err, "the file dialog failed");
    return reply.validRecord;
}

}  // namespace

LFileChooser::LFileChooser() { mOptions.windowTitle = UResources::GetIndString(kTitlesID, kTitleIndex); }

LFileChooser::~LFileChooser() = default;

bool LFileChooser::AskOpenFile() { return RunOpenDialog(nullptr, nullptr); }

bool LFileChooser::RunOpenDialog(NavEventProcPtr eventProc, void* callbackData) {
    mOptions.location = mDefaultLocation;
    return ResultOf(NavGetFile(mOptions, mReply, eventProc, callbackData), mReply);
}

void LFileChooser::GetFileSpec(int index, FM::FSSpec& spec) const {
    if (index < 1 || size_t(index) > mReply.selection.size()) Throw_(FM::paramErr);
    spec = mReply.selection[size_t(index - 1)];
}

LFileDesignator::LFileDesignator() { mOptions.windowTitle = UResources::GetIndString(kTitlesID, kTitleIndex); }

LFileDesignator::~LFileDesignator() = default;

bool LFileDesignator::AskDesignateFile(ConstStringPtr defaultName) {
    return RunSaveDialog(defaultName, nullptr, nullptr);
}

bool LFileDesignator::RunSaveDialog(ConstStringPtr defaultName, NavEventProcPtr eventProc, void* callbackData) {
    mOptions.savedFileName = LStr255(defaultName);
    mOptions.location = mDefaultLocation;
    return ResultOf(NavPutFile(mOptions, mReply, eventProc, callbackData), mReply);
}

void LFileDesignator::GetFileSpec(FM::FSSpec& spec) const {
    if (mReply.selection.empty()) Throw_(FM::paramErr);
    spec = mReply.selection.front();
}
