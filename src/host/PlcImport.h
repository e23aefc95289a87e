// The PLC variable import: a working copy of the control's definitions file (the
// temporary track file) that the PLC compiler's automation server ("Ladrix.Application")
// extends with a project's target or global variables, and that the user may save under
// a name of their own. Messages and dialogs go through UiServices. GUI thread only.
#pragma once

#include "platform/ui/UiServices.h"

#include <functional>
#include <string>

namespace kym {

class CKymorisOCX;

class CPlcImport {
public:
    // `wait(ms)` lets `ms` milliseconds pass while the window keeps repainting.
    using Wait = std::function<void(int ms)>;

    CPlcImport(CKymorisOCX& control, UiServices& ui, WindowHandle owner, Wait wait);
    ~CPlcImport(); // deletes the temporary track file

    // The per-user temporary folder, created owner-only; "" when it cannot be made safe.
    static std::string defaultTempFolder();
    void setTempFolder(std::string folder) { m_tempFolder = std::move(folder); }
    const std::string& tempFolder() const { return m_tempFolder; }
    const std::string& tempTrackPath() const { return m_tempPath; }

    // Copies the control's definitions file to the temporary track file.
    bool Refresh();
    void ImportTargetVars() { import(false); }
    void ImportGlobalVars() { import(true); }
    void SaveDefinitionFile();

private:
    void import(bool global);
    void error(const std::string& text);

    CKymorisOCX& m_control;
    UiServices& m_ui;
    WindowHandle m_owner;
    Wait m_wait;
    std::string m_tempFolder;
    std::string m_tempPath;
};

// Copies `from` to `to` (created, or truncated) in blocks of 200 bytes; false when a file
// cannot be opened or a read or write fails. A private copy is made owner-only and never
// written through a symbolic link.
bool copyTrackFile(const std::string& from, const std::string& to, bool privateCopy);

} // namespace kym
