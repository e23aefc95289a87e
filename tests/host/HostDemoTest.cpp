// The program as scripts/run-demo starts it, against the real oscilloscope control from
// the build tree's registry: the demo drive's definitions reopened from the settings, the
// built-in simulated drive connected from the menu, two signals, a capture started from
// the menu, the tracks written by "Export acquisition data", the values by "Export as
// CSV…" and "Export as MATLAB file…", and the chart by "Export picture…".
#include "host/HostCommands.h"
#include "host/HostView.h"
#include "host/MainFrame.h"

#include "tests/harness/QtHarness.h"
#include "tests/harness/ScriptedUi.h"

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace kym;
using namespace kym::test;
namespace fs = std::filesystem;

namespace {

// Runs one whole session in order: write a settings file, create the frame, connect, add two
// signals, capture, export, then read the exported file back. Each stage relies on the state left
// by the one before, so fatal assertions stop the test early. The signals and the acquisition
// state go through the control's IDispatch with the numbers below, the rest through the frame's
// commands and the control's own members.
constexpr DISPID kAcqRunning = 4;
constexpr DISPID kCurrentAcquisition = 16;
constexpr DISPID kAddSignal = 34;
constexpr DISPID kIndicatorState = 47;
constexpr int kStop = 2;

TEST(HostDemo, ConnectAddSignalsStartAndExportTheTracks)
{
    qtApp();
    char tmpl[] = "/tmp/kymhostdemo-XXXXXX";
    const fs::path dir = ::mkdtemp(tmpl);
    fs::create_directories(dir / "config" / "kymoris");
    std::ofstream(dir / "config" / "kymoris" / "KymorisOCX.ini")
        << "[Settings]\nLastDoc=" << KYM_EXAMPLE_DEFS << "\nDevConfString=Vexo:0,1000#SIM:\nMemReadDelay=0\n";
    ::unsetenv("APPDATA");
    ::unsetenv("HOMEDRIVE");
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    ::setenv("KYMORIS_REGISTRY", KYM_BUILD_REGISTRY, 1);
    {
        ScopedScriptedUi scripted;
        CMainFrame frame(scripted.ui);
        std::string error;
        ASSERT_TRUE(frame.create(&error)) << error;
        frame.show();
        CKymorisOCX& c = frame.view()->control();
        ASSERT_EQ(c.GetDefinitionsFile(), KYM_EXAMPLE_DEFS);
        frame.refreshStatus();
        EXPECT_EQ(frame.statusText(), " demo-drive.osc");

        frame.runCommand(cmd::Connect);
        ASSERT_TRUE(pumpUntil([&] { return c.GetConnected(); }, 5000));
        frame.updateCommands();
        EXPECT_TRUE(frame.action(cmd::Connect)->isChecked());

        IDispatch* d = c.dispatch();
        for (const char* name : {"Speed", "Torque"}) {
            Variant ok;
            ASSERT_EQ(callMethod(d, kAddSignal, {Variant(name)}, &ok), S_OK);
            EXPECT_TRUE(ok.toBool()) << name;
        }
        // Showing the acquisition again gives its new signals their tracks.
        const std::string name = c.GetCurrentAcquisition();
        ASSERT_FALSE(name.empty());
        c.SetCurrentAcquisition(name);
        pumpFor(50);

        frame.runCommand(cmd::StartAcquisition);
        auto state = [&] {
            Variant running, indicator;
            getProperty(d, kAcqRunning, running);
            getProperty(d, kIndicatorState, indicator);
            return !running.toBool() && indicator.toInt32() == kStop;
        };
        ASSERT_TRUE(pumpUntil([&] { Variant r; getProperty(d, kAcqRunning, r); return r.toBool(); }, 5000));
        ASSERT_TRUE(pumpUntil(state, 20000));
        pumpFor(100);

        const fs::path out = dir / "export.txt";
        scripted.ui.answerFile(out.string());
        frame.runCommand(cmd::ExportData);
        std::ifstream in(out, std::ios::binary);
        std::string line;
        ASSERT_TRUE(std::getline(in, line)) << "nothing exported";
        EXPECT_EQ(line, "ZU_OSC\t10\t2\r");
        std::getline(in, line); // the time column
        std::getline(in, line);
        EXPECT_EQ(line.rfind("Speed\t", 0), 0u) << line;
        std::getline(in, line);
        EXPECT_EQ(line.rfind("Torque\t", 0), 0u) << line;
        int samples = 0;
        while (std::getline(in, line)) ++samples;
        EXPECT_GT(samples, 100);

        // The same capture in engineering units, through the control's export members.
        scripted.ui.answerFile((dir / "values").string());
        frame.runCommand(cmd::ExportCsv);
        std::ifstream csv(dir / "values.csv", std::ios::binary);
        ASSERT_TRUE(std::getline(csv, line)) << "no CSV";
        EXPECT_EQ(line, "time [ms],Speed [rpm],Torque [Nm]");
        int rows = 0;
        while (std::getline(csv, line)) ++rows;
        EXPECT_EQ(rows, samples);
        scripted.ui.answerFile((dir / "values.mat").string());
        frame.runCommand(cmd::ExportMat);
        std::ifstream mat(dir / "values.mat", std::ios::binary);
        ASSERT_TRUE(std::getline(mat, line)) << "no MAT file";
        EXPECT_EQ(line.rfind("MATLAB 5.0 MAT-file", 0), 0u);
        // The chart as shown, at a size from the dialog and at the window's.
        frame.view()->setPictureSizeAsker([](QWidget*) { return CHostView::PictureSize{640, 480}; });
        scripted.ui.answerFile((dir / "view.png").string());
        frame.runCommand(cmd::ExportPicture);
        EXPECT_EQ(QImage(QString::fromStdString((dir / "view.png").string())).size(), QSize(640, 480));
        frame.view()->setPictureSizeAsker([](QWidget*) { return CHostView::PictureSize{}; });
        scripted.ui.answerFile((dir / "view.pdf").string());
        frame.runCommand(cmd::ExportPicture);
        std::ifstream pdf(dir / "view.pdf", std::ios::binary);
        ASSERT_TRUE(std::getline(pdf, line)) << "no PDF";
        EXPECT_EQ(line.rfind("%PDF-", 0), 0u);
        c.ConnectDev(0, "");
        pumpFor(50);
    }
    ::unsetenv("KYMORIS_REGISTRY");
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
