// kymoris: the host program. One main window around the oscilloscope control, the splash
// first; the control comes from the class registry (registering the modules installed
// beside the program on first start).
#include "host/AboutBox.h"
#include "host/HostView.h"
#include "host/HostStrings.h"
#include "host/HostVersion.h"
#include "host/MainFrame.h"
#include "host/ModuleSetup.h"

#include "platform/qt/QtUiServices.h"
#include "platform/sys/SysServices.h"

#include "ToolCli.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void usage(std::FILE* out)
{
    std::fprintf(out,
                 "Usage: kymoris [--no-splash] [FILE.acq | FILE.osc]\n"
                 "The Kymoris oscilloscope for drives and PLCs reached over a serial link.\n\n"
                 "  FILE.acq     load this acquisition file\n"
                 "  FILE.osc     open this definitions file\n"
                 "  --no-splash  start without the splash picture\n"
                 "  --help       show this text\n"
                 "  --version    show the version\n\n"
                 "The control keeps its settings (last definitions file, device configuration) in\n"
                 "KymorisOCX.ini in ${XDG_CONFIG_HOME:-~/.config}/kymoris; KYMORIS_REGISTRY names\n"
                 "another class registry than ${XDG_CONFIG_HOME:-~/.config}/kymoris/registry.ini.\n");
}

bool knownFileType(const std::string& path)
{
    std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
    for (char& c : ext) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return ext == ".acq" || ext == ".osc";
}

struct HostOptions {
    bool noSplash = false;
    std::vector<std::string> files;
};

// `qtLeft`: Qt's own options (-platform, -style, ...) are still on the command line and
// are left for QApplication; afterwards every option must be one of the program's.
int parseCommandLine(int argc, char** argv, bool qtLeft, HostOptions& o)
{
    kym::tool::CommandLine cli("kymoris", usage);
    cli.setErrorHandler([](const std::string& why) {
        std::fprintf(stderr, "kymoris: %s (see kymoris --help)\n", why.c_str());
        return 2;
    });
    cli.leaveSingleDashOptions(qtLeft);
    cli.app().add_flag("--no-splash", o.noSplash);
    cli.app().add_option("FILE", o.files);
    if (const int rc = cli.parse(argc, argv); rc >= 0)
        return rc;
    if (qtLeft)
        return -1; // the words after Qt's options are not known yet
    if (o.files.size() > 1)
        return cli.fail("one file at a time, not also " + o.files[1]);
    if (!o.files.empty() && !knownFileType(o.files[0]))
        return cli.fail(o.files[0] + ": unknown file type (expected .acq or .osc)");
    return -1;
}

int run(int argc, char** argv)
{
    // --help, --version and a wrong option are answered before Qt, which needs a display.
    // Without Qt options on the line everything, the file too, is checked before Qt.
    bool qtOptions = false;
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        qtOptions |= argv[i][0] == '-' && argv[i][1] != '-' && argv[i][1] != '\0';
    HostOptions o;
    if (const int rc = parseCommandLine(argc, argv, qtOptions, o); rc >= 0)
        return rc;
    kym::ensureRuntimeDir();
    QApplication app(argc, argv);
    o = {};
    if (const int rc = parseCommandLine(argc, argv, false, o); rc >= 0)
        return rc;
    QApplication::setOrganizationName(QStringLiteral("BrennaApps"));
    QApplication::setApplicationName(QStringLiteral("Kymoris"));
    QApplication::setApplicationVersion(QStringLiteral(KYM_HOST_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("kymoris"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/kymoris/kymoris.svg")));

    kym::QtUiServices ui;
    kym::setUiServices(&ui);
    for (const std::string& line : kym::registerMissingModules(kym::moduleFolders()))
        std::fprintf(stderr, "kymoris: %s\n", line.c_str());

    kym::CMainFrame frame(ui);
    std::string error;
    if (!frame.create(&error)) {
        std::fprintf(stderr, "kymoris: %s\n", error.c_str());
        QMessageBox::critical(nullptr, QStringLiteral("Error"), QStringLiteral("Unable to start the program"));
        kym::setUiServices(nullptr);
        return 1;
    }
    if (!o.noSplash) kym::CAboutBox::ShowAbout(true);
    frame.show();
    // The file opens once the window is up, so that the control's messages have it as owner.
    if (!o.files.empty())
        QTimer::singleShot(0, &frame, [&frame, path = o.files[0]] { frame.view()->openFile(path); });
    const int rc = app.exec();
    kym::setUiServices(nullptr);
    return rc;
}

} // namespace

int main(int argc, char** argv)
{
    return kym::tool::finishOutput("kymoris", run(argc, argv));
}
