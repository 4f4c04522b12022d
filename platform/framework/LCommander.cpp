/*
 * Keeps a commander's super pointer and its super's list of subs in step, while unhandled commands
 * and keys climb until a commander without a super answers false.
 */
#include "platform/framework/LCommander.h"

#include <algorithm>

LCommander::LCommander(LCommander* super) { SetSuperCommander(super); }

LCommander::~LCommander() {
    SetSuperCommander(nullptr);
    // Subs are not deleted; each becomes the top of its own chain.
    for (LCommander* sub : mSubs) sub->mSuper = nullptr;
}

void LCommander::SetSuperCommander(LCommander* super) {
    if (mSuper) {
        auto& s = mSuper->mSubs;
        s.erase(std::remove(s.begin(), s.end(), this), s.end());
    }
    mSuper = super;
    if (mSuper) mSuper->mSubs.push_back(this);
}

bool LCommander::ObeyCommand(CommandT command, void* ioParam) {
    return mSuper ? mSuper->ObeyCommand(command, ioParam) : false;
}

bool LCommander::HandleKeyPress(const EventRecord& event) { return mSuper ? mSuper->HandleKeyPress(event) : false; }
