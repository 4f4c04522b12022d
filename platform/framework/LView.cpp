#include "platform/framework/LView.h"

LView::~LView() {
    // Taken out first, so that the panes' own leaving finds nothing to do.
    std::vector<std::unique_ptr<LPane>> subs = std::move(mSubPanes);
    mSubPanes.clear();
    for (auto& p : subs) p->mSuperView = nullptr;
    subs.clear();
}

LPane* LView::FindPaneByID(PaneIDT id) {
    if (LPane* p = LPane::FindPaneByID(id)) return p;
    for (auto& sub : mSubPanes) {
        if (LPane* p = sub->FindPaneByID(id)) return p;
    }
    return nullptr;
}

void LView::WindowActivated(bool active) {
    LPane::WindowActivated(active);
    for (auto& sub : mSubPanes) sub->WindowActivated(active);
}
