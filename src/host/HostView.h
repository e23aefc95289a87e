// CHostView: the frame's client window. Its only child is the oscilloscope control; it
// handles the host's commands (most go straight to a control member), keeps the PLC
// import's temporary track file and answers each command's enabled and checked state.
// GUI thread only.
#pragma once

#include "host/KymorisOCX.h"
#include "host/PlcImport.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace kym {

class ControlContainer;
class UiServices;

struct CommandState {
    bool enabled = true;
    bool checked = false;
    bool checkable = false;
};

class CHostView : public QWidget {
    Q_OBJECT
public:
    CHostView(UiServices& ui, QWidget* parent = nullptr);
    ~CHostView() override;

    // Creates the control; false with the reason when it cannot be created.
    bool createControl(std::string* error = nullptr);
    CKymorisOCX& control() { return m_control; }
    CPlcImport& import() { return *m_import; }

    // Opens a file named on the command line, by the desktop or among the recent files: a
    // definitions file (".osc") as "&Open definition file" does, an acquisition file
    // (".acq") as "&Load acquisition" does; false for any other kind (nothing is done).
    bool openFile(const std::string& path);
    // Runs a command of the view; false when it is not one of the view's.
    bool onCommand(unsigned id);
    // The command's state as the menus show it.
    CommandState commandState(unsigned id);

    // The size "Export picture…" asks for: 0 x 0 for the window's, none when cancelled.
    // A dialog by default; tests answer it themselves.
    struct PictureSize {
        int width = 0;
        int height = 0;
    };
    using PictureSizeAsker = std::function<std::optional<PictureSize>(QWidget* owner)>;
    void setPictureSizeAsker(PictureSizeAsker ask) { m_askPictureSize = std::move(ask); }

signals:
    void aboutRequested();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    void selectAcquisition(int id);
    void exportData();
    // The save dialog of an export with its filter and default extension; the chosen path
    // with that extension added where it has none, or empty.
    std::string chooseExportFile(const char* filter, const char* defaultExt, const char* title = "");
    void exportPicture();

    UiServices& m_ui;
    CKymorisOCX m_control;
    ControlContainer* m_container = nullptr;
    std::unique_ptr<CPlcImport> m_import;
    PictureSizeAsker m_askPictureSize;
};

} // namespace kym
