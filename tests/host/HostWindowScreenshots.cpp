// Pictures of the main window for people to look at (not a test of the suite): after a
// capture from the simulator at 1600 x 1000 and at the smallest size, the question about
// unsaved captures, the connection error and the print dialog offering a PDF file.
// scripts/host-screenshots builds it, starts kymoris-target-sim on TCP and runs it under
// Xvfb with KYM_HOST_ARTEFACTS naming the folder and KYM_SIM_CONFIG the connection.
#include "host/HostCommands.h"
#include "host/HostView.h"
#include "host/MainFrame.h"

#include "platform/qt/QtUiServices.h"
#include "tests/harness/QtHarness.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

using namespace kym;
using namespace kym::test;
namespace fs = std::filesystem;

namespace {

constexpr DISPID kAcqRunning = 4;
constexpr DISPID kSamplesNum = 8;
constexpr DISPID kAddSignal = 34;

// Saves the next modal window once it is up, then closes it with `close`.
void grabNextModal(const fs::path& file, std::function<void(QWidget*)> close)
{
    auto* timer = new QTimer;
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, [timer, file, close] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        QTimer::singleShot(300, w, [w, file, close] {
            w->grab().save(QString::fromStdString(file.string()));
            close(w);
        });
    });
    timer->start();
}

void press(QWidget* w, QMessageBox::StandardButton button)
{
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->button(button))
        box->button(button)->click();
    else if (auto* dlg = qobject_cast<QDialog*>(w))
        dlg->reject();
}

TEST(HostWindow, Screenshots)
{
    const char* art = std::getenv("KYM_HOST_ARTEFACTS");
    const char* config = std::getenv("KYM_SIM_CONFIG");
    ASSERT_TRUE(art && config) << "KYM_HOST_ARTEFACTS and KYM_SIM_CONFIG name the folder and the simulator";
    const fs::path out = art;
    fs::create_directories(out);
    qtApp();
    char tmpl[] = "/tmp/kymhostshots-XXXXXX";
    const fs::path dir = ::mkdtemp(tmpl);
    fs::create_directories(dir / "config" / "kymoris");
    std::ofstream(dir / "config" / "kymoris" / "KymorisOCX.ini")
        << "[Settings]\nLastDoc=" << KYM_EXAMPLE_DEFS << "\nDevConfString=" << config << "\nMemReadDelay=0\n";
    ::unsetenv("APPDATA");
    ::unsetenv("HOMEDRIVE");
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    QtUiServices ui;
    setUiServices(&ui);
    QtUiServices::setLastFolder(dir.string());
    {
        CMainFrame frame(ui);
        std::string error;
        ASSERT_TRUE(frame.create(&error)) << error;
        frame.resize(1600, 1000);
        frame.show();
        CKymorisOCX& c = frame.view()->control();
        frame.runCommand(cmd::Connect);
        ASSERT_TRUE(pumpUntil([&] { return c.GetConnected(); }, 5000));
        IDispatch* d = c.dispatch();
        for (const char* name : {"Speed", "Torque", "Position"}) {
            Variant ok;
            ASSERT_EQ(callMethod(d, kAddSignal, {Variant(name)}, &ok), S_OK);
        }
        ASSERT_EQ(putProperty(d, kSamplesNum, Variant(2000.0)), S_OK);
        c.SetCurrentAcquisition(c.GetCurrentAcquisition());
        frame.runCommand(cmd::StartAcquisition);
        ASSERT_TRUE(pumpUntil([&] { Variant r; getProperty(d, kAcqRunning, r); return r.toBool(); }, 10000));
        ASSERT_TRUE(pumpUntil([&] { Variant r; getProperty(d, kAcqRunning, r); return !r.toBool(); }, 60000));
        pumpFor(800);
        frame.refreshStatus();
        pumpFor(200);
        frame.grab().save(QString::fromStdString((out / "main-1600x1000.png").string()));

        frame.resize(frame.minimumSize());
        pumpFor(600);
        frame.grab().save(QString::fromStdString((out / "main-minimum.png").string()));
        frame.resize(1200, 800);
        pumpFor(300);

        // The question on closing with the capture not saved: Cancel keeps the window.
        grabNextModal(out / "unsaved-question.png", [](QWidget* w) { press(w, QMessageBox::Cancel); });
        EXPECT_FALSE(frame.close());
        pumpFor(200);

        // The print dialog, offering a PDF file on a machine without printers.
        grabNextModal(out / "print-dialog.png", [](QWidget* w) { press(w, QMessageBox::Cancel); });
        frame.runCommand(cmd::Print);
        pumpFor(1500);

        // A port nothing listens on: the error with the port and the system's reason.
        c.ConnectDev(0, "");
        pumpFor(100);
        grabNextModal(out / "connection-error.png", [](QWidget* w) { press(w, QMessageBox::Ok); });
        c.ConnectDev(1, "Vexo:0,1000#TCP:127.0.0.1:1");
        pumpFor(300);

        // Discard on the way out, so the program's own close runs to the end.
        grabNextModal(out / "unsaved-question-2.png", [](QWidget* w) { press(w, QMessageBox::Discard); });
        EXPECT_TRUE(frame.close());
        pumpFor(100);
    }
    setUiServices(nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
