#pragma once

// LView: a pane that holds other panes and owns them.
#include <memory>
#include <vector>

#include "platform/framework/LPane.h"

class LView : public LPane {
public:
    explicit LView(const SPaneInfo& info) : LPane(info) {}
    explicit LView(LStream* stream) : LPane(stream) {}
    ~LView() override;

    LPane* FindPaneByID(PaneIDT id) override;
    const std::vector<std::unique_ptr<LPane>>& GetSubPanes() const { return mSubPanes; }

    // Visits this view and every pane inside it, depth first.
    template <typename F>
    void ForEachPane(F&& f) {
        f(*this);
        for (auto& p : mSubPanes) {
            if (auto* v = dynamic_cast<LView*>(p.get()))
                v->ForEachPane(f);
            else
                f(*p);
        }
    }

protected:
    void WindowActivated(bool active) override;

private:
    friend class LPane;
    std::vector<std::unique_ptr<LPane>> mSubPanes;
};

// Finds a pane by id and checks its class: a missing pane or one of another
// class raises the framework's nil-pointer exception.
template <typename T>
T* FindPaneByIDChecked(LPane* container, PaneIDT id) {
    LPane* pane = ThrowIfNil_(container)->FindPaneByID(id);
    if (!pane) throw LException(err_NilPointer, "no pane " + LException::CodeText(id));
    T* found = dynamic_cast<T*>(pane);
    if (!found) throw LException(err_NilPointer, "pane " + LException::CodeText(id) + " is of another class");
    return found;
}
