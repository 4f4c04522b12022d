/*
 * Gives framework tests a common start and end around state that is global to the process. SetUp
 * registers the classes and sends exceptions that reach the event loop into `caught`; TearDown
 * disposes the windows and takes out the seams a test may have set. A derived fixture that
 * overrides either must call this version too.
 */
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <vector>

#include "framework/QtTestSupport.h"
#include "platform/framework/LWindow.h"
#include "platform/framework/StDialogHandler.h"
#include "platform/framework/UEventLoop.h"
#include "platform/framework/UModalAlerts.h"
#include "platform/framework/UReanimator.h"
#include "platform/framework/UResources.h"

// A QApplication, the framework's classes, and a clean slate of test
// resources, windows and seams for every test.
class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        QtTest_::App();
        UControlRegistry::RegisterClasses();
        UResources::ClearTestResources();
        UEventLoop::SetUncaughtHandler([this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                caught.push_back(ex.what());
            }
        });
    }
    void TearDown() override {
        LWindow::DisposeAllWindows();
        UResources::ClearTestResources();
        // The handler holds `this`, so it must be gone before the fixture is.
        UEventLoop::SetUncaughtHandler({});
        UModalAlerts::SetTestResponder({});
        UModalAlerts::ClearRecordedAlerts();
        StDialogHandler::SetStepHook({});
        SetTickCountSource({});
    }

    std::vector<std::string> caught;
};
