// Test harness for code that needs Qt: one QApplication for the whole test program (on the
// offscreen platform unless QT_QPA_PLATFORM names another, as under Xvfb), a fixture that
// makes sure it exists, pumping the event loop until a condition holds, and screenshots.
// Everything here runs on the test program's main thread.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

class QApplication;
class QWidget;

namespace kym::test {

// The process's QApplication, created on first use.
QApplication& qtApp();

// Processes events until `done` returns true or `timeoutMs` passes; returns `done()`.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs);
// Processes events for `ms` milliseconds (for checks that something does NOT happen).
void pumpFor(int ms);

// Saves what the window shows as a PNG; false (with a test failure) when it cannot.
bool saveScreenshot(QWidget& window, const std::string& path);

// Fixture: the QApplication exists before the test body runs.
class QtTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qtApp(); }
};

// Environment for test programs that prefer one: registers with AddGlobalTestEnvironment.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override { qtApp(); }
};

} // namespace kym::test
