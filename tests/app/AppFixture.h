#pragma once

#include <QImage>
#include <cstring>

#include "app/CMainWindow.h"
#include "app/CPicButton.h"
#include "app/CStaticText.h"
#include "app/CVolumePopup.h"
#include "app/ConverterFacade.h"
#include "framework/FrameworkFixture.h"

// The framework fixture with the application's pane classes, the data
// flags cleared, and a shown window to put panes in.
class AppTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        URegistrar::RegisterClass(FourCharCode("Pbtn"), CreatePicButtonFromStream);
        URegistrar::RegisterClass(FourCharCode("Ctxt"), CreateStaticTextFromStream);
        URegistrar::RegisterClass(FourCharCode("Vpop"), CreateVolumePopupFromStream);
        URegistrar::RegisterClass(FourCharCode("Mwnd"), CreateMainWindowFromStream);
        std::memset(gTrackDataFlags, 0, sizeof gTrackDataFlags);
        UResources::SetForTest("PPob", 900,
                               "object wind\n pane id=0 width=400 height=360\n window title=\"Panes\"\n{\n"
                               " object view\n  pane id='Tgrp' left=0 top=0 width=400 height=360\n}\n");
    }

    // The window and its group view, shown and drawn once.
    LView* ShownGroup() {
        window = LWindow::CreateWindow(900, nullptr);
        window->Show();
        QCoreApplication::processEvents();
        return FindPaneByIDChecked<LView>(window, FourCharCode("Tgrp"));
    }

    static SPaneInfo Info(LView* super, PaneIDT id, int16_t w, int16_t h, int32_t left, int32_t top,
                          bool enabled = true) {
        return SPaneInfo::At(super, id, w, h, left, top, enabled);
    }

    LWindow* window = nullptr;
};
