/*
 * Puts test controls into Qt containers and checks the dealings between the two sides: the control
 * makes its window inside the container, follows its size and focus, and lets the window go when
 * told. The control counts the notices it gets, and the tests read those counters. Some results
 * arrive through Qt's event loop, so the tests pump events until a condition holds or time runs
 * out. The picture tests save a screenshot and look at its colours.
 */
#include "platform/qt/HostedControl.h"
#include "platform/qt/QtInPlace.h"
#include "platform/qt/QtUiServices.h"

#include "tests/harness/QtHarness.h"
#include "tests/platform/qt/TestControl.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QSet>
#include <QTemporaryDir>

#ifdef KYM_TEST_CONTROL_MODULE
#include "platform/registry/ClassRegistry.h"
#include <cstdlib>
#endif

namespace kym {
namespace {

using test::TestControl;

class InPlace : public test::QtTest {
protected:
    // The test keeps its own reference, so the control outlives its container and its counters can
    // still be read afterwards.
    ComPtr<TestControl> control = makeObject<TestControl>();
};

// Distinct colours in a picture: a real drawing has many, an empty window one or two.
int colourCount(const QImage& img)
{
    QSet<QRgb> colours;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x)
            colours.insert(img.pixel(x, y));
    }
    return static_cast<int>(colours.size());
}

TEST_F(InPlace, ContainerCreatesTheControlsWindowAndTellsItOfResizesAndDestruction)
{
    auto window = std::make_unique<ContainerWindow>(300, 200);
    window->show();
    ASSERT_EQ(window->host(control->unknown()), S_OK);
    ASSERT_NE(control->widget(), nullptr);
    EXPECT_EQ(control->widget()->parentWidget(), window.get());
    EXPECT_EQ(control->widget()->geometry(), QRect(0, 0, 300, 200));
    EXPECT_EQ(control->lastRect(), (Rect{0, 0, 300, 200}));
    EXPECT_TRUE(control->widget()->isVisible());

    window->resize(420, 260);
    // The resize may reach the control through the event loop, so the test waits up to three
    // seconds for it.
    ASSERT_TRUE(test::pumpUntil([&] { return control->lastRect() == Rect{0, 0, 420, 260}; }, 3000));
    EXPECT_EQ(control->widget()->geometry(), QRect(0, 0, 420, 260));

    // Destroying the container must send exactly one notice, and the control must then forget its
    // widget instead of pointing at a dead one.
    window.reset();
    EXPECT_EQ(control->destroyNotices(), 1);
    EXPECT_EQ(control->widget(), nullptr);
}

TEST_F(InPlace, HostingAnotherControlLetsTheFirstGo)
{
    ControlContainer container;
    container.resize(100, 50);
    ComPtr<TestControl> second = makeObject<TestControl>();
    // Taken while both controls are alive, so dropping one must lower it by exactly one.
    int live = TestControl::liveCount();
    ASSERT_EQ(container.host(control->unknown()), S_OK);
    // Hosting without a release in between: the container itself has to let the first control go.
    ASSERT_EQ(container.host(second->unknown()), S_OK);
    EXPECT_EQ(control->destroyNotices(), 1);
    EXPECT_EQ(control->widget(), nullptr);
    EXPECT_EQ(container.controlWidget(), second->widget());
    container.release();
    EXPECT_EQ(second->widget(), nullptr);
    // This gives up the test's last reference. If the container still held one after release, the
    // count below would not fall.
    second = nullptr;
    EXPECT_EQ(TestControl::liveCount(), live - 1);
}

TEST_F(InPlace, KeyboardFocusReachesTheControl)
{
    ContainerWindow window(200, 100);
    ASSERT_EQ(window.host(control->unknown()), S_OK);
    window.show();
    window.activateWindow();
    // Qt gives keyboard focus to widgets of the active window, so activation has to be complete
    // before focus is set.
    ASSERT_TRUE(test::pumpUntil([&] { return window.isActiveWindow(); }, 3000));
    // The focus is given to the container, which has to pass it on to the control's widget.
    window.setFocus();
    ASSERT_TRUE(test::pumpUntil([&] { return control->widget()->hasFocus(); }, 3000));
    EXPECT_GE(control->focusIns(), 1);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // The key goes to whichever widget has the focus, not straight to the control, so the count
    // shows that the focus really arrived.
    QApplication::sendEvent(QApplication::focusWidget(), &press);
    EXPECT_EQ(control->keys(), 1);
}

// An object that answers to IUnknown and nothing else, so it cannot be hosted. It lives on the
// stack, and its reference calls count nothing and never delete it.
struct PlainObject final : IUnknown {
    HRESULT QueryInterface(const Guid& iid, void** out) override
    {
        *out = iid == IUnknown::iid ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
};

TEST_F(InPlace, RefusalsAreReported)
{
    // Declared before the container and so destroyed after it.
    PlainObject plain;
    ControlContainer container;
    EXPECT_EQ(container.host(&plain), E_NOINTERFACE);
    EXPECT_EQ(container.host(nullptr), E_NOINTERFACE);

    EXPECT_EQ(control->CreateControlWindow(WindowHandle{}, {0, 0, 10, 10}), E_INVALIDARG);
    ASSERT_EQ(control->CreateControlWindow(qtWindow(&container), {0, 0, 10, 10}), S_OK);
    // A control has one window at a time: a second request is refused until the first window is
    // destroyed.
    EXPECT_EQ(control->CreateControlWindow(qtWindow(&container), {0, 0, 10, 10}), E_UNEXPECTED);
    EXPECT_EQ(control->DestroyControlWindow(), S_OK);
    // Starts out filled, so the test can see that the call empties it. S_FALSE says there is no
    // window.
    WindowHandle h{&container};
    EXPECT_EQ(control->GetControlWindow(&h), S_FALSE);
    EXPECT_FALSE(h);

    std::string error;
    EXPECT_EQ(HostedControl::host(&plain, 10, 10, &error), nullptr);
    EXPECT_FALSE(error.empty());
}

// Hosts `unknown` at 480 x 300 and checks the window shows a real picture.
void hostAndShoot(IUnknown* unknown, const std::string& name)
{
    std::string error;
    // Goes away when the function returns, which ends the hosting. The callers check afterwards
    // that the control was told.
    auto hosted = HostedControl::host(unknown, 480, 300, &error);
    ASSERT_NE(hosted, nullptr) << error;
    EXPECT_EQ(hosted->size(), (Size{480, 300}));
    ASSERT_NE(hosted->controlWidget(), nullptr);
    // Gives the window time to paint before the picture is taken.
    hosted->pump(50);
    std::string path = std::string(KYM_SCREENSHOT_DIR) + "/" + name + ".png";
    QDir().mkpath(QString::fromLatin1(KYM_SCREENSHOT_DIR));
    ASSERT_TRUE(test::saveScreenshot(*hosted->window(), path));
    // Read back from disk, so the checks below cover the saved file and not just the window.
    QImage shot(QString::fromStdString(path));
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(480, 300));
    EXPECT_GT(colourCount(shot), 5);
    // The indicator field of the picture, green for state 0.
    EXPECT_EQ(QColor(shot.pixel(480 - 40, 8)), QColor(0, 0xC0, 0));
}

TEST_F(InPlace, HostedControlShowsARealPicture)
{
    hostAndShoot(control->unknown(), "test-control");
    EXPECT_EQ(control->destroyNotices(), 1);
}

#ifdef KYM_TEST_CONTROL_MODULE
TEST_F(InPlace, ControlCreatedByProgIdIsHosted)
{
    QTemporaryDir dir;
    std::string registry = QDir(dir.path()).filePath("registry.ini").toStdString();
    // Set before the module registers itself, so the entries go into a file in the temporary
    // directory.
    setenv("KYMORIS_REGISTRY", registry.c_str(), 1);
    auto reg = reinterpret_cast<DllRegisterServerFn>(moduleEntryPoint(KYM_TEST_CONTROL_MODULE, "DllRegisterServer"));
    ASSERT_NE(reg, nullptr) << lastModuleError();
    ASSERT_EQ(reg(), S_OK);

    HRESULT hr = E_FAIL;
    // Finds the class by name through the entries just written.
    ComPtr<IDispatch> created = createInstance<IDispatch>("Kymoris.TestControl", &hr);
    ASSERT_EQ(hr, S_OK) << hresultText(hr);
    ComPtr<test::ITestControl> typed = created.as<test::ITestControl>();
    ASSERT_TRUE(typed);
    hostAndShoot(created.get(), "test-control-by-progid");
    // Starts at -1, a value the check would reject if the call wrote nothing.
    std::int32_t hasWindow = -1;
    typed->get_HasWindow(&hasWindow);
    EXPECT_EQ(hasWindow, 0); // told of the container's end, it let its window go
    // The directory is deleted at the end of the test, so later tests must not be pointed to it.
    unsetenv("KYMORIS_REGISTRY");
}
#endif

} // namespace
} // namespace kym
