// kymoris: the host program. One main window around the oscilloscope control, the splash
// first; the control comes from the class registry (registering the modules installed
// beside the program on first start).
#include "host/AboutBox.h"
#include "host/HostStrings.h"
#include "host/HostVersion.h"
#include "host/MainFrame.h"
#include "host/ModuleSetup.h"

#include "platform/qt/QtUiServices.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstring>

namespace {

void usage(std::FILE* out)
{
    std::fprintf(out,
                 "Usage: kymoris [--no-splash]\n"
                 "The Kymoris oscilloscope for drives and PLCs reached over a serial link.\n\n"
                 "  --no-splash  start without the splash picture\n"
                 "  --help       show this text\n"
                 "  --version    show the version\n\n"
                 "The control keeps its settings (last definitions file, device configuration) in\n"
                 "KymorisOCX.ini in ${XDG_CONFIG_HOME:-~/.config}/kymoris; KYMORIS_REGISTRY names\n"
                 "another class registry than ${XDG_CONFIG_HOME:-~/.config}/kymoris/registry.ini.\n");
}

} // namespace

int main(int argc, char** argv)
{
    bool splash = true;
    // Options are handled before QApplication exists, so --help and --version work without a
    // display. They are taken from left to right, and the first one that ends the program decides:
    // an unknown option ahead of --help still returns 2.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help")) {
            usage(stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--version")) {
            std::printf("kymoris %s\n", KYM_HOST_VERSION);
            return 0;
        }
        if (!std::strcmp(argv[i], "--no-splash")) {
            splash = false;
            continue;
        }
        // Qt's own options (-platform, -style, ...) pass through to QApplication.
        if (argv[i][0] == '-' && argv[i][1] == '-') {
            std::fprintf(stderr, "kymoris: unknown option %s (see kymoris --help)\n", argv[i]);
            return 2;
        }
    }

    // Must come before any widget or message box, including the error box below.
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("BrennaApps"));
    QApplication::setApplicationName(QStringLiteral("Kymoris"));
    QApplication::setApplicationVersion(QStringLiteral(KYM_HOST_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("kymoris"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/kymoris/kymoris.svg")));

    // Declared before the frame, which holds on to it, so it is destroyed after the frame.
    kym::QtUiServices ui;
    kym::setUiServices(&ui);
    // Has to run before frame.create(), since the control is found through the class registry.
    // Messages go to stderr and do not stop the start.
    for (const std::string& line : kym::registerMissingModules(kym::moduleFolders()))
        std::fprintf(stderr, "kymoris: %s\n", line.c_str());

    kym::CMainFrame frame(ui);
    std::string error;
    if (!frame.create(&error)) {
        std::fprintf(stderr, "kymoris: %s\n", error.c_str());
        QMessageBox::critical(nullptr, QStringLiteral("Error"), QStringLiteral("Unable to start the program"));
        // ui is a local of main, so both ways out clear the global pointer before it goes away.
        kym::setUiServices(nullptr);
        return 1;
    }
    // Shown before the main window, and only once create() has succeeded, so a failed start shows
    // just the error box.
    if (splash) kym::CAboutBox::ShowAbout(true);
    frame.show();
    const int rc = app.exec();
    kym::setUiServices(nullptr);
    return rc;
}
