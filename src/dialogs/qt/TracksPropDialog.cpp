/*
 * Builds the tracks dialog as a thin view over m_model, the TracksDialog that holds the values. A
 * user action goes from a widget signal to one model handler, and Refresh then writes the model's
 * state back to the widgets, so an edit that affects other fields shows at once. The constructor
 * must create the widgets before it initialises the model and refreshes. OK leads to the model's
 * OnOK and Apply to OnApply, while Cancel calls nothing in the model.
 */
#include "dialogs/qt/TracksPropDialog.h"

#include "dialogs/qt/ColorButton.h"
#include "platform/ui/UiServices.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kym {
namespace {

// Reads the model's text as UTF-8, the encoding S writes back. Passing the length keeps a zero
// byte inside the text.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
std::string S(const QString& s) { return s.toStdString(); }

// QLineEdit::setText moves the cursor to the end and clears the undo history, and Refresh runs
// after each keystroke. Typing 5 into the middle of 12 gives 152; if the model returns 152 too,
// nothing is written and the cursor stays after the 5.
void SetText(QLineEdit* edit, const std::string& text)
{
    const QString t = Q(text);
    if (edit->text() != t)
        edit->setText(t);
}

} // namespace

TracksPropDialog::TracksPropDialog(TracksChart* chart, COscMng* manager, const std::string& preselectName,
                                   QWidget* owner)
    : QDialog(owner), m_model(chart, manager, preselectName)
{
    setWindowTitle("Tracks properties");
    m_list = new QListWidget;
    m_color = new ColorButton;
    m_unit = new QLineEdit;
    m_min = new QLineEdit;
    m_max = new QLineEdit;
    m_div = new QLineEdit;
    m_digital = new QCheckBox("Digital view");
    m_show = new QCheckBox("Show");
    m_center = new QPushButton("Center Track");
    m_points = new QCheckBox("Acquisition points");
    m_grid = new QCheckBox("Grid");
    m_measureBars = new QCheckBox("Measure bars");
    m_timeDiv = new QLineEdit;
    m_ok = new QPushButton("OK");
    m_cancel = new QPushButton("Cancel");
    m_apply = new QPushButton("Apply");
    m_ok->setDefault(true);

    auto* track = new QGridLayout;
    track->addWidget(new QLabel("Color"), 0, 0);
    track->addWidget(m_color, 0, 1);
    track->addWidget(new QLabel("Um"), 1, 0);
    track->addWidget(m_unit, 1, 1);
    track->addWidget(new QLabel("Min"), 2, 0);
    track->addWidget(m_min, 2, 1);
    track->addWidget(new QLabel("Max"), 3, 0);
    track->addWidget(m_max, 3, 1);
    track->addWidget(new QLabel("v/div"), 4, 0);
    track->addWidget(m_div, 4, 1);
    track->addWidget(m_digital, 5, 0, 1, 2);
    track->addWidget(m_show, 6, 0, 1, 2);
    track->addWidget(m_center, 7, 0, 1, 2);

    auto* osc = new QGroupBox("Oscilloscope");
    auto* oscLayout = new QGridLayout(osc);
    oscLayout->addWidget(m_points, 0, 0, 1, 2);
    oscLayout->addWidget(m_grid, 1, 0, 1, 2);
    oscLayout->addWidget(m_measureBars, 2, 0, 1, 2);
    oscLayout->addWidget(new QLabel("Time div"), 3, 0);
    oscLayout->addWidget(m_timeDiv, 3, 1);

    auto* right = new QVBoxLayout;
    right->addLayout(track);
    right->addWidget(osc);
    right->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(m_list, 1);
    top->addLayout(right);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_apply);
    // Widgets made above without a parent get one through the layouts: the dialog here, or the
    // group box for its own fields. That parent deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    // textEdited fires for user input but not for setText, so Refresh cannot set off a handler
    // again. The inner lambda copies the handler pointer because it outlives this helper's
    // parameters.
    auto edited = [this](QLineEdit* edit, void (TracksDialog::*handler)(std::string)) {
        connect(edit, &QLineEdit::textEdited, this, [this, handler](const QString& t) {
            (m_model.*handler)(S(t));
            Refresh();
        });
    };
    edited(m_unit, &TracksDialog::OnUnitChanged);
    edited(m_min, &TracksDialog::OnMinChanged);
    edited(m_max, &TracksDialog::OnMaxChanged);
    edited(m_div, &TracksDialog::OnDivChanged);
    edited(m_timeDiv, &TracksDialog::OnTimeDivChanged);
    // clicked, unlike toggled, is not emitted by setChecked, so Refresh causes no further handler
    // calls.
    auto checked = [this](QCheckBox* box, void (TracksDialog::*handler)(bool)) {
        connect(box, &QCheckBox::clicked, this, [this, handler](bool on) {
            (m_model.*handler)(on);
            Refresh();
        });
    };
    checked(m_digital, &TracksDialog::OnDigitalChanged);
    checked(m_show, &TracksDialog::OnShowChanged);
    checked(m_points, &TracksDialog::OnPointsChanged);
    checked(m_grid, &TracksDialog::OnGridChanged);
    checked(m_measureBars, &TracksDialog::OnMeasureBarsChanged);
    connect(m_center, &QPushButton::clicked, this, [this] {
        m_model.OnCenterTrack();
        Refresh();
    });
    m_color->SetOnColorPicked([this] {
        m_model.OnColorChosen(m_color->Color());
        Refresh();
    });
    connect(m_ok, &QPushButton::clicked, this, &TracksPropDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &TracksPropDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, [this] {
        m_model.OnApply();
        Refresh();
    });

    m_model.OnInitDialog();
    // Rows follow the order of Entries(), which lets Selected() and OnSelect work with the row
    // number.
    for (const TracksDialog::TrackEntry& e : m_model.Entries())
        m_list->addItem(Q(e.props.name));
    m_list->setCurrentRow(m_model.Selected());
    // Connected after the first selection is made, so filling the list does not reach OnSelect. Qt
    // passes -1 when no row is current.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        m_model.OnSelect(row);
        Refresh();
    });
    Refresh();
}

void TracksPropDialog::Refresh()
{
    m_color->SetColor(m_model.Color());
    SetText(m_unit, m_model.UnitText());
    SetText(m_min, m_model.MinText());
    SetText(m_max, m_model.MaxText());
    SetText(m_div, m_model.DivText());
    m_digital->setChecked(m_model.Digital());
    m_show->setChecked(m_model.Show());
    m_points->setChecked(m_model.Points());
    m_grid->setChecked(m_model.Grid());
    m_measureBars->setChecked(m_model.MeasureBars());
    SetText(m_timeDiv, m_model.TimeDivText());
    m_apply->setEnabled(m_model.ApplyEnabled());
}

// OnOK runs before the base class closes the dialog and ends exec(). Cancel and Escape go to
// reject, which skips it.
void TracksPropDialog::accept()
{
    m_model.OnOK();
    QDialog::accept();
}

int ShowTracksProperties(QWidget* owner, TracksChart* chart, COscMng* manager, const std::string& preselectName)
{
    TracksPropDialog dlg(chart, manager, preselectName, owner);
    // Closing with Escape also gives IDCANCEL, and so does Cancel after an earlier Apply.
    return dlg.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

} // namespace kym
