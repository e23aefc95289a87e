// UiServices: the modal questions and pickers the logic shows: message boxes, file open and
// save dialogs, the colour dialog, the print dialog and the wait cursor. Backends: Qt
// dialogs (platform/qt/QtUiServices) and ScriptedUiServices for tests and headless runs.
// GUI thread only. Flags and answers keep the platform's names and values.
#pragma once

#include "platform/ui/Canvas.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kym {

// A window of the windowing backend (a QWidget* for the Qt one), opaque to the logic.
struct WindowHandle {
    void* native = nullptr;
    explicit operator bool() const { return native != nullptr; }
    friend bool operator==(const WindowHandle&, const WindowHandle&) = default;
};

// Message box buttons and icons.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    // Save all / Discard / Cancel, answering IDYES / IDNO / IDCANCEL (no platform type has them).
    MB_SAVEALLDISCARDCANCEL = 0x7,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100,
    MB_TYPEMASK = 0xF,
    MB_ICONMASK = 0xF0,
};
// Message box answers.
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// File dialog flags.
enum : unsigned {
    OFN_READONLY = 0x1,
    OFN_OVERWRITEPROMPT = 0x2,
    OFN_HIDEREADONLY = 0x4,
    OFN_PATHMUSTEXIST = 0x800,
    OFN_FILEMUSTEXIST = 0x1000,
};

// One entry of a filter string "Text files (*.txt)|*.txt|All files (*.*)|*.*||".
struct FileFilter {
    std::string description;
    std::vector<std::string> patterns; // "*.txt"; ';' separated several in the string
    friend bool operator==(const FileFilter&, const FileFilter&) = default;
};
// Pairs of description and patterns up to the empty entry that ends the string; a last
// description without patterns is dropped.
std::vector<FileFilter> parseFileFilter(std::string_view filter);
// `name` with ".ext" added when it has no extension of its own and `ext` is not empty.
std::string withDefaultExtension(std::string_view name, std::string_view ext);

struct FileDialogRequest {
    bool open = true; // false: save
    WindowHandle owner;
    std::string title;      // empty: the backend's "Open" / "Save As"
    std::string filter;     // as above
    std::string defaultExt; // without the dot
    std::string fileName;   // proposed name, may include a folder
    unsigned flags = 0;     // OFN_*
};

struct FileDialogResult {
    std::string path;
    bool readOnly = false; // the read-only box, when it was shown
    int filterIndex = 1;   // 1-based, as the platform's
};

struct ColorDialogRequest {
    WindowHandle owner;
    COLORREF initial = RGB(0, 0, 0);
    bool fullOpen = true;
};

struct PrintDialogRequest {
    WindowHandle owner;
    bool allowSelection = false;
    bool allowPageRange = false;
    bool allowPrintToFile = false;
    int copies = 1;
};

// The printer a print dialog returned: one document of pages, each drawn on a canvas of
// the printable area in device pixels.
class Printer {
public:
    virtual ~Printer();
    virtual std::string name() const = 0;
    virtual Size pageSize() const = 0;
    virtual int dpi() const = 0;
    virtual bool startDoc(std::string_view docName) = 0;
    virtual bool startPage() = 0;
    virtual Canvas* canvas() = 0; // between startPage and endPage, else nullptr
    virtual bool endPage() = 0;
    virtual bool endDoc() = 0;
    // Why the last call failed, in words for the user; empty when it did not say.
    virtual std::string lastError() const { return {}; }
};

class UiServices {
public:
    virtual ~UiServices();
    virtual int messageBox(WindowHandle owner, std::string_view text, std::string_view caption, unsigned type) = 0;
    virtual std::optional<FileDialogResult> fileDialog(const FileDialogRequest& request) = 0;
    virtual std::optional<COLORREF> colorDialog(const ColorDialogRequest& request) = 0;
    // nullptr when the user cancels.
    virtual std::shared_ptr<Printer> printDialog(const PrintDialogRequest& request) = 0;
    virtual void beginWaitCursor() = 0;
    virtual void endWaitCursor() = 0;
};

// The services of this process: the ones installed with setUiServices, or else a scripted
// one with no prepared answers (a question then fails loudly, naming its text).
UiServices& uiServices();
// Installs `services` (not owned; nullptr goes back to the scripted default).
void setUiServices(UiServices* services);
// Whether services were installed (a module with a display installs its own only then).
bool uiServicesInstalled();

// Whether the dialogs a control opens itself, beyond these services (its property sheets,
// its name prompts), may wait for a user; true unless switched off. A container that
// answers every question by script switches them off, and each then answers Cancel.
void setControlDialogsEnabled(bool enabled);
bool controlDialogsEnabled();

// The wait cursor for the life of the object.
class WaitCursor {
public:
    explicit WaitCursor(UiServices& s = uiServices()) : m_services(s) { m_services.beginWaitCursor(); }
    ~WaitCursor() { m_services.endWaitCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    UiServices& m_services;
};

} // namespace kym
