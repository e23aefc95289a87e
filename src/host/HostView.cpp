#include "host/HostView.h"

#include "host/HostCommands.h"

#include "platform/qt/QtInPlace.h"
#include "platform/qt/QtUiServices.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QResizeEvent>
#include <QTimer>

namespace kym {

CHostView::CHostView(UiServices& ui, QWidget* parent) : QWidget(parent), m_ui(ui)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    m_container = new ControlContainer(this);
    m_container->setGeometry(rect());
    // The import waits for the compiler server without freezing the window.
    m_import = std::make_unique<CPlcImport>(m_control, ui, qtWindow(this), [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    });
    m_import->setTempFolder(CPlcImport::defaultTempFolder());
}

CHostView::~CHostView()
{
    m_import.reset();
    m_control.destroy();
}

bool CHostView::createControl(std::string* error)
{
    if (!m_control.create(*m_container, error)) return false;
    if (!m_control.GetDefinitionsFile().empty()) m_import->Refresh();
    return true;
}

void CHostView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    m_container->setGeometry(rect());
}

void CHostView::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    m_container->setFocus();
}

bool CHostView::openFile(const std::string& path)
{
    std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
    for (char& ch : ext) ch = char(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    if (ext == ".osc") {
        if (m_control.OpenDefFile(path, 1)) m_import->Refresh();
        return true;
    }
    if (ext == ".acq") {
        m_control.LoadAcquisition(path);
        return true;
    }
    return false;
}

bool CHostView::onCommand(unsigned id)
{
    CKymorisOCX& c = m_control;
    switch (id) {
    case cmd::OpenDefFile:
        if (c.OpenDefFile("", 1)) m_import->Refresh();
        return true;
    case cmd::AppendTargetVars: m_import->ImportTargetVars(); return true;
    case cmd::AppendGlobalVars: m_import->ImportGlobalVars(); return true;
    case cmd::SaveDefFile: m_import->SaveDefinitionFile(); return true;
    case cmd::NewAcquisition: c.NewAcquisition(""); return true;
    case cmd::LoadAcquisition: c.LoadAcquisition(""); return true;
    case cmd::SaveAcquisition: c.SaveAcquisition(""); return true;
    case cmd::ExportData: exportData(); return true;
    case cmd::Print: c.PrintGraph(); return true;
    case cmd::ViewToolbar: c.SetViewToolbar(!c.GetViewToolbar()); return true;
    case cmd::HZoomIn: c.HZoomIn(); return true;
    case cmd::HZoomOut: c.HZoomOut(); return true;
    case cmd::VZoomIn: c.VZoomIn(); return true;
    case cmd::VZoomOut: c.VZoomOut(); return true;
    case cmd::ViewAll: c.ZoomFit(); return true;
    case cmd::UndoZoom: c.UndoLastZoom(); return true;
    case cmd::SplitTracks: c.SplitTracks(); return true;
    case cmd::MeasureBars: c.ViewMeasBars(); return true;
    case cmd::ViewSamples: c.ViewAcquisitionPoints(); return true;
    case cmd::Grid: c.ViewGrid(); return true;
    case cmd::TrackProperties: c.GraphProperties(); return true;
    case cmd::Connect: c.ConnectDev(c.GetConnected() ? 0 : 1, ""); return true;
    case cmd::Settings: c.ConnectionSettings(); return true;
    case cmd::StartAcquisition: c.StartAcquisition(); return true;
    case cmd::ArmTrigger: c.ArmTrigger(); return true;
    case cmd::ReloadData: c.ReloadAcquisition(); return true;
    case cmd::Close: c.CloseAcquisition(); return true;
    case cmd::CloseAll: c.CloseAllAcquisition(); return true;
    case cmd::Properties: c.AcquisitionProperties(); return true;
    case cmd::About: emit aboutRequested(); return true;
    default:
        if (id >= cmd::FirstAcquisition && id <= cmd::LastAcquisition) {
            selectAcquisition(int(id));
            return true;
        }
        return false;
    }
}

CommandState CHostView::commandState(unsigned id)
{
    CKymorisOCX& c = m_control;
    switch (id) {
    case cmd::AppendTargetVars:
    case cmd::AppendGlobalVars: return {!c.GetDefinitionsFile().empty()};
    case cmd::SaveDefFile: return {!m_import->tempTrackPath().empty()};
    case cmd::SaveAcquisition:
    case cmd::Close: return {!c.GetCurrentAcquisition().empty()};
    case cmd::CloseAll: return {c.GetAcquisitionsNum() > 0};
    case cmd::UndoZoom: return {c.PrevZoomExists()};
    case cmd::ViewToolbar: return {true, c.GetViewToolbar(), true};
    case cmd::Connect: return {true, c.GetConnected(), true};
    case cmd::RecentFile:
    case cmd::FullScreen:
    case cmd::HelpContents:
    case cmd::HelpSearch:
    case cmd::HelpIndex:
    case cmd::ListEmpty: return {false};
    default:
        if (id >= cmd::FirstAcquisition && id <= cmd::LastAcquisition) return {c.GetAcquisitionsNum() > 0};
        if (id > cmd::LastAcquisition && id < cmd::FirstAcquisition + 1000) return {false};
        return {true};
    }
}

void CHostView::selectAcquisition(int id)
{
    const int n = m_control.GetAcquisitionsNum();
    for (int i = 0; i < n; ++i) {
        const std::string name = m_control.GetAcquisitionName(i);
        if (!name.empty() && m_control.GetAcquisitionUserData(name) == id) {
            m_control.SetCurrentAcquisition(name);
            return;
        }
    }
}

void CHostView::exportData()
{
    FileDialogRequest request;
    request.open = true;
    request.owner = qtWindow(this);
    request.filter = "Text files (*.txt)|*.txt|All files (*.*)|*.*||";
    request.defaultExt = "txt";
    request.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    const auto chosen = m_ui.fileDialog(request);
    if (chosen && !chosen->path.empty()) m_control.ExportAcquisition(withDefaultExtension(chosen->path, "txt"));
}

} // namespace kym
