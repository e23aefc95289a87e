/*
 * Runs the shared MessageWindowContract tests on QtMessageWindow; the backend makes the windows
 * and pumps Qt events until a condition holds or time is up.
 */
#include "platform/qt/QtMessageWindow.h"

#include "tests/harness/QtHarness.h"
#include "tests/platform/ui/MessageWindowCases.h"

namespace kym {
namespace {

struct QtBackend {
    QtBackend() { test::qtApp(); }
    std::unique_ptr<MessageWindow> make(MessageHandler* h) { return std::make_unique<QtMessageWindow>(h); }
    bool runUntil(const std::function<bool()>& done, int ms) { return test::pumpUntil(done, ms); }
};


} // namespace

namespace test {
INSTANTIATE_TYPED_TEST_SUITE_P(Qt, MessageWindowContract, QtBackend);
} // namespace test
} // namespace kym
