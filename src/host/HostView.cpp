/*
 * Turns the host's command ids into calls on the oscilloscope control and the PLC import, and
 * reports which commands are enabled or checked. The view hosts the control in a container that
 * covers it entirely, and createControl has to succeed before commands can have an effect on the
 * control. Files and menu commands that change the definitions file also refresh the import, so
 * that both work from the same file. Exports first ask for a path through the UI services, and
 * only then call the control. State is not cached here: commandState asks the control and the
 * import afresh each time.
 */
#include "host/HostView.h"

#include "host/HostCommands.h"

#include "platform/qt/QtInPlace.h"
#include "platform/qt/QtUiServices.h"

#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSpinBox>
#include <QTimer>

namespace kym {

namespace {

// The picture's size: the window's (the chart as it stands) or one typed in, each side 60
// to 20000 pixels as the chart draws them.
std::optional<CHostView::PictureSize> askPictureSizeDialog(QWidget* owner)
{
    // The dialog lives on the stack and is the parent of the widgets created below, so they are
    // deleted with it on every return path.
    QDialog dlg(owner);
    dlg.setWindowTitle(QStringLiteral("Picture size"));
    auto* window = new QRadioButton(QStringLiteral("&Window size"), &dlg);
    auto* given = new QRadioButton(QStringLiteral("&Size:"), &dlg);
    // Checked before the signals are connected, so the boxes are disabled by hand in the loop
    // below to match this starting state.
    window->setChecked(true);
    auto* width = new QSpinBox(&dlg);
    auto* height = new QSpinBox(&dlg);
    for (QSpinBox* box : {width, height}) {
        box->setRange(60, 20000);
        box->setSuffix(QStringLiteral(" px"));
        box->setEnabled(false);
    }
    width->setValue(1200);
    height->setValue(800);
    // Watching one button is enough: radio buttons with the same parent exclude each other, so
    // choosing the window size switches this one off and disables both boxes.
    QObject::connect(given, &QRadioButton::toggled, width, &QWidget::setEnabled);
    QObject::connect(given, &QRadioButton::toggled, height, &QWidget::setEnabled);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    auto* grid = new QGridLayout(&dlg);
    grid->addWidget(window, 0, 0, 1, 4);
    grid->addWidget(given, 1, 0);
    grid->addWidget(width, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("\u00d7"), &dlg), 1, 2);
    grid->addWidget(height, 1, 3);
    grid->addWidget(buttons, 2, 0, 1, 4);
    // Cancel gives no value at all, which is different from the 0 x 0 returned for the window's
    // size; exportPicture stops on the first and exports on the second.
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    if (window->isChecked()) return CHostView::PictureSize{};
    return CHostView::PictureSize{width->value(), height->value()};
}

} // namespace

// The view keeps a reference to the UI services, so they must outlive it. No control exists yet
// after construction; createControl makes it in the container set up here.
CHostView::CHostView(UiServices& ui, QWidget* parent) : QWidget(parent), m_ui(ui), m_askPictureSize(askPictureSizeDialog)
{
    setFocusPolicy(Qt::StrongFocus);
    // The container covers the whole view, so Qt need not fill a background behind it.
    setAttribute(Qt::WA_NoSystemBackground);
    m_container = new ControlContainer(this);
    m_container->setGeometry(rect());
    // The import waits for the compiler server without freezing the window.
    m_import = std::make_unique<CPlcImport>(m_control, ui, qtWindow(this), [](int ms) {
        // A nested event loop that runs for ms milliseconds. Timers and repaints go on, but clicks
        // and keys are held back until it ends, so the user cannot start another command in the
        // middle of an import.
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    });
    m_import->setTempFolder(CPlcImport::defaultTempFolder());
}

CHostView::~CHostView()
{
    // The import works on the control and has to go first. The container is a child widget,
    // deleted later by the QWidget destructor, so it is still there when destroy() releases it.
    m_import.reset();
    m_control.destroy();
}

bool CHostView::createControl(std::string* error)
{
    if (!m_control.create(*m_container, error)) return false;
    // A new control may already report a definitions file; the import then has to take it up, just
    // as after opening one.
    if (!m_control.GetDefinitionsFile().empty()) m_import->Refresh();
    return true;
}

void CHostView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // No layout manages the container, so its size has to follow the view's here.
    m_container->setGeometry(rect());
}

void CHostView::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    // The view accepts the focus only to hand it on, so that keys reach the hosted control.
    m_container->setFocus();
}

// The result tells whether the kind of file was recognised, not whether it could be opened: a
// ".osc" file that the control refuses still gives true, but leaves the import unrefreshed.
bool CHostView::openFile(const std::string& path)
{
    std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
    // Lowers ASCII capitals only, so ".OSC" matches ".osc" ('O' is 79, plus 32 is 111, 'o') and
    // the bytes of other UTF-8 characters are untouched. A path shorter than four bytes has an
    // empty extension and matches nothing.
    for (char& ch : ext) ch = char(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    if (ext == ".osc") {
        if (m_control.OpenDefFile(path, kOpenDefRemember)) m_import->Refresh();
        return true;
    }
    if (ext == ".acq") {
        m_control.LoadAcquisition(path);
        return true;
    }
    return false;
}

// True means that the id belongs to the view, even when the user cancels a dialog or the control
// reports failure. False leaves the id to the caller, as for Exit, FullScreen or ViewStatusBar.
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
    case cmd::ExportCsv:
        // An empty path means the dialog was cancelled, and nothing is written. The other two
        // exports of this form follow the same rule.
        if (const std::string path = chooseExportFile("CSV files (*.csv)|*.csv|All files (*.*)|*.*||", "csv");
            !path.empty())
            c.ExportCsv(path);
        return true;
    case cmd::ExportMat:
        if (const std::string path = chooseExportFile("MATLAB files (*.mat)|*.mat|All files (*.*)|*.*||", "mat");
            !path.empty())
            c.ExportMat(path);
        return true;
    case cmd::ExportPicture: exportPicture(); return true;
    case cmd::ExportMeasurements:
        if (const std::string path =
                chooseExportFile("CSV files (*.csv)|*.csv|All files (*.*)|*.*||", "csv", "Export measurements");
            !path.empty())
            c.ExportMeasurements(path);
        return true;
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
    // Works as a switch: a running repetition is stopped, otherwise one is started. The casts
    // discard the results, as neither outcome changes the return value.
    case cmd::Repeat: c.GetRepeating() ? (void)c.StopAcquisition() : (void)c.StartRepeat(); return true;
    case cmd::Stop: c.StopAcquisition(); return true;
    case cmd::ShowReference:
        // Also a switch: with no reference set, the current acquisition becomes the reference;
        // otherwise an empty name removes it.
        c.SetReferenceAcquisition(c.GetReferenceAcquisition().empty() ? c.GetCurrentAcquisition() : std::string());
        return true;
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

// The braces fill enabled, checked and checkable in that order, so {true, x, true} is a command
// with a check mark and {x} one without. Ids with no case of their own are reported as enabled,
// including those that onCommand does not handle.
CommandState CHostView::commandState(unsigned id)
{
    CKymorisOCX& c = m_control;
    switch (id) {
    case cmd::AppendTargetVars:
    case cmd::AppendGlobalVars: return {!c.GetDefinitionsFile().empty()};
    case cmd::SaveDefFile: return {!m_import->tempTrackPath().empty()};
    case cmd::SaveAcquisition:
    case cmd::ExportCsv:
    case cmd::ExportMat:
    case cmd::ExportMeasurements:
    case cmd::Close: return {!c.GetCurrentAcquisition().empty()};
    case cmd::CloseAll: return {c.GetAcquisitionsNum() > 0};
    case cmd::UndoZoom: return {c.PrevZoomExists()};
    case cmd::ViewToolbar: return {true, c.GetViewToolbar(), true};
    case cmd::Connect: return {true, c.GetConnected(), true};
    // Stays enabled while repeating even if the connection is lost, so that the repetition can
    // still be switched off. ShowReference below keeps itself enabled while a reference is shown
    // for the same reason.
    case cmd::Repeat: return {c.GetConnected() || c.GetRepeating(), c.GetRepeating(), true};
    case cmd::ShowReference: {
        const bool shown = !c.GetReferenceAcquisition().empty();
        return {shown || !c.GetCurrentAcquisition().empty(), shown, true};
    }
    case cmd::HelpContents:
    case cmd::HelpSearch:
    case cmd::HelpIndex:
    case cmd::ListEmpty: return {false};
    default:
        if (id >= cmd::FirstAcquisition && id <= cmd::LastAcquisition) return {c.GetAcquisitionsNum() > 0};
        // With the present limits this disables 5008 to 5999, the ids that follow the eight places
        // of the acquisitions list.
        if (id > cmd::LastAcquisition && id < cmd::FirstAcquisition + 1000) return {false};
        return {true};
    }
}

// Finds the acquisition by the menu id stored as its user data, not by position: id 5002 selects
// the one whose user data is 5002, whatever its index. The first match wins, and without a match
// the current acquisition stays as it is.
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
    // A save dialog of its own name: the file is written, and one that exists is asked about.
    FileDialogRequest request;
    request.open = false;
    request.title = "Export acquisition data";
    request.owner = qtWindow(this);
    request.filter = "Text files (*.txt)|*.txt|All files (*.*)|*.*||";
    request.defaultExt = "txt";
    request.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    const auto chosen = m_ui.fileDialog(request);
    // An unset result and an empty path both count as cancelled.
    if (chosen && !chosen->path.empty()) m_control.ExportAcquisition(withDefaultExtension(chosen->path, "txt"));
}

std::string CHostView::chooseExportFile(const char* filter, const char* defaultExt, const char* title)
{
    FileDialogRequest request;
    request.open = false;
    request.title = title;
    request.owner = qtWindow(this);
    request.filter = filter;
    request.defaultExt = defaultExt;
    request.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    const auto chosen = m_ui.fileDialog(request);
    return chosen && !chosen->path.empty() ? withDefaultExtension(chosen->path, defaultExt) : std::string();
}

void CHostView::exportPicture()
{
    FileDialogRequest request;
    request.open = false;
    request.owner = qtWindow(this);
    request.filter = "PNG pictures (*.png)|*.png|PDF documents (*.pdf)|*.pdf|All files (*.*)|*.*||";
    request.defaultExt = "png";
    request.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    const auto chosen = m_ui.fileDialog(request);
    if (!chosen || chosen->path.empty()) return;
    // A name without extension takes the one of the filter chosen.
    const std::string path = withDefaultExtension(chosen->path, chosen->filterIndex == 2 ? "pdf" : "png");
    // The size is asked for after the path, and cancelling at either point exports nothing. With
    // an empty asker the window's size, 0 x 0, is used without a question.
    const std::optional<PictureSize> size = m_askPictureSize ? m_askPictureSize(this) : PictureSize{};
    if (size) m_control.ExportPicture(path, size->width, size->height);
}

} // namespace kym
