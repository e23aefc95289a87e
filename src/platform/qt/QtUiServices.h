// QtUiServices: UiServices with Qt's dialogs (the widget-based ones, the same on every
// desktop). Owners are QWidget pointers wrapped in WindowHandle (see qtWindow). GUI thread.
#pragma once

#include "platform/ui/UiServices.h"

#include <QStringList>

class QPrinter;
class QWidget;

namespace kym {

inline WindowHandle qtWindow(QWidget* w) { return WindowHandle{w}; }
inline QWidget* toWidget(WindowHandle h) { return static_cast<QWidget*>(h.native); }

// Qt name filters for a parsed filter string: "Text files (*.txt)" stays as it is when
// its parentheses already list the patterns, else the patterns are added in parentheses.
QStringList toQtNameFilters(const std::vector<FileFilter>& filters);

// The Printer for a configured QPrinter (the print dialog's answer, or a PDF file); the
// resolution is limited to 600 dpi.
std::shared_ptr<Printer> makeQtPrinter(std::unique_ptr<QPrinter> printer);

class QtUiServices : public UiServices {
public:
    // The folder the last file dialog was confirmed in; the next one starts there when its
    // proposed name has no folder. The host keeps it in its settings file.
    static std::string lastFolder();
    static void setLastFolder(const std::string& folder);

    int messageBox(WindowHandle owner, std::string_view text, std::string_view caption, unsigned type) override;
    std::optional<FileDialogResult> fileDialog(const FileDialogRequest& request) override;
    std::optional<COLORREF> colorDialog(const ColorDialogRequest& request) override;
    std::shared_ptr<Printer> printDialog(const PrintDialogRequest& request) override;
    void beginWaitCursor() override;
    void endWaitCursor() override;
};

} // namespace kym
