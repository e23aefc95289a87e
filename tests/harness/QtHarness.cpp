#include "tests/harness/QtHarness.h"

#include "platform/qt/QtHost.h"

#include <QApplication>
#include <QWidget>

namespace kym::test {

QApplication& qtApp()
{
    return kym::ensureQtApplication();
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    return kym::pumpEventsUntil(done, timeoutMs);
}

void pumpFor(int ms)
{
    kym::pumpEventsUntil([] { return false; }, ms);
}

bool saveScreenshot(QWidget& window, const std::string& path)
{
    std::string error;
    if (!kym::saveWindowPng(window, path, &error)) {
        ADD_FAILURE() << "screenshot " << path << ": " << error;
        return false;
    }
    return true;
}

} // namespace kym::test

// Fontconfig keeps caches for the life of the process that LeakSanitizer reports at exit;
// they are the system library's, not the program's.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
