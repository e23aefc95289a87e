/*
 * Binds the property sheet's widgets to the page objects of its model. A user's edit goes to the
 * model first; where other fields depend on it, the page's Refresh then pulls the whole page back
 * from the model. Refresh can set texts without looping because the edits listen to textEdited,
 * which Qt emits for typing but not for setText. The sheet activates a page in the model before
 * refreshing its widget, and OK closes the sheet only if the model agrees. Two functions at the
 * end run the dialogs modally and turn the outcome into a return value.
 */
#include "dialogs/qt/OscPropSheet.h"

#include "platform/qt/QtUiServices.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kym {
namespace {

// Passes the length explicitly, since a string_view need not end in a null character.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
std::string S(const QString& s) { return s.toStdString(); }

// Rewrites an edit only when its text differs, so typing keeps the cursor where it is.
void SetText(QLineEdit* edit, const std::string& text)
{
    const QString t = Q(text);
    if (edit->text() != t)
        edit->setText(t);
}

// Rebuilds the list and restores the current row by number, not by signal. If the last row, 4, of
// five is gone, row 3 becomes current; with no earlier row, -1 becomes 0. A filled list therefore
// has a current row, and after a removal the next signal moves up into it, ready for another
// click.
void FillList(QListWidget* list, const std::vector<const SIGN_REC*>& records)
{
    const int row = list->currentRow();
    list->clear();
    for (const SIGN_REC* rec : records)
        list->addItem(Q(SignalName(*rec)));
    if (list->count() > 0)
        list->setCurrentRow(std::clamp(row, 0, list->count() - 1));
}

// The two lists with ">>" and "<<" between them.
QGridLayout* ListPair(const char* leftTitle, QListWidget* left, QPushButton* add, QPushButton* remove,
                      const char* rightTitle, QListWidget* right)
{
    // The layout and its labels have no parent yet; they get one when the caller adds the layout
    // to a page's own layout.
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(leftTitle), 0, 0);
    grid->addWidget(new QLabel(rightTitle), 0, 2);
    grid->addWidget(left, 1, 0);
    auto* buttons = new QVBoxLayout;
    // Equal stretches above and below keep the two buttons at mid-height beside the lists.
    buttons->addStretch();
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    grid->addLayout(buttons, 1, 1);
    grid->addWidget(right, 1, 2);
    return grid;
}

} // namespace

GeneralPageWidget::GeneralPageWidget(CDlgPPAcqGen& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    auto* layout = new QVBoxLayout(this);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel("Name"));
    m_name = new QLineEdit;
    m_name->setObjectName("edit1011");
    nameRow->addWidget(m_name);
    layout->addLayout(nameRow);
    auto* type = new QGroupBox("Acquisition type");
    auto* typeLayout = new QVBoxLayout(type);
    for (const char* text : {"Syncrounus", "Asyncrounus"}) {
        auto* radio = new QRadioButton(text);
        // The two choices are disabled and not connected to the model, so they are display only.
        radio->setEnabled(false);
        typeLayout->addWidget(radio);
    }
    layout->addWidget(type);
    layout->addStretch();
    // No Refresh is needed: the name is the one model value on this page.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& t) { m_model.SetNameText(S(t)); });
}

void GeneralPageWidget::Refresh() { SetText(m_name, m_model.NameText()); }

SignalPageWidget::SignalPageWidget(CDlgPPOscSign& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    // Created without a parent; the page takes ownership when the layouts holding them are
    // installed on it.
    m_available = new QListWidget;
    m_selected = new QListWidget;
    m_add = new QPushButton(">>");
    m_remove = new QPushButton("<<");
    m_sampleTime = new QLineEdit;
    m_duration = new QLineEdit;
    m_effective = new QLabel;
    m_durationLabel = new QLabel;
    m_minTime = new QLabel;

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(ListPair("Available signals", m_available, m_add, m_remove, "Selected signals", m_selected));
    auto* timing = new QGridLayout;
    timing->addWidget(new QLabel("Sample time (ms)"), 0, 0);
    timing->addWidget(m_sampleTime, 0, 1);
    timing->addWidget(m_effective, 0, 2);
    timing->addWidget(m_minTime, 1, 2);
    timing->addWidget(new QLabel("Duration (ms)"), 2, 0);
    timing->addWidget(m_duration, 2, 1);
    timing->addWidget(m_durationLabel, 2, 2);
    timing->setColumnStretch(2, 1);
    layout->addLayout(timing);

    // Each handler refreshes the whole page, because one change can alter both lists, the add
    // button and the labels. With no current row the model receives -1.
    connect(m_add, &QPushButton::clicked, this, [this] {
        m_model.OnAdd(m_available->currentRow());
        Refresh();
    });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        m_model.OnRemove(m_selected->currentRow());
        Refresh();
    });
    connect(m_available, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // The row is taken before Refresh, which clears the list and deletes the item.
        m_model.OnDblClickAvailable(m_available->row(item));
        Refresh();
    });
    connect(m_selected, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        m_model.OnDblClickSelected(m_selected->row(item));
        Refresh();
    });
    // Runs on every keystroke. The lists are refilled too, which is why FillList keeps the current
    // row; the edit itself is left alone if the model returns the text as typed.
    connect(m_sampleTime, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_model.OnSampleTimeChanged(S(t));
        Refresh();
    });
    connect(m_duration, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_model.OnDurationChanged(S(t));
        Refresh();
    });
}

void SignalPageWidget::Refresh()
{
    FillList(m_available, m_model.Available());
    FillList(m_selected, m_model.Selected());
    m_add->setEnabled(m_model.AddEnabled());
    SetText(m_sampleTime, m_model.SampleTimeText());
    SetText(m_duration, m_model.DurationText());
    m_effective->setText(Q(m_model.EffectiveLabel()));
    m_durationLabel->setText(Q(m_model.DurationLabel()));
    m_minTime->setText(Q(m_model.MinTimeLabel()));
}

TriggerPageWidget::TriggerPageWidget(CDlgPPTriggerProp& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    m_available = new QListWidget;
    m_chosen = new QListWidget;
    m_add = new QPushButton(">>");
    m_remove = new QPushButton("<<");
    m_level = new QLineEdit;
    m_slope = new QComboBox;
    // Items are added in table order, so a combo index is also an index into kSlopeEntries, and
    // SetSlopeSelection receives that index.
    for (const SlopeEntry& e : kSlopeEntries)
        m_slope->addItem(e.text, int(e.value));
    // Adding the first item makes it current, so the selection is cleared until Refresh sets the
    // model's.
    m_slope->setCurrentIndex(-1);
    m_delay = new QLineEdit;
    m_effective = new QLabel;

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(ListPair("Trigger signals", m_available, m_add, m_remove, "Trigger signal", m_chosen));
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel("Level"), 0, 0);
    fields->addWidget(m_level, 0, 1);
    fields->addWidget(new QLabel("Slope"), 0, 2);
    fields->addWidget(m_slope, 0, 3);
    fields->addWidget(new QLabel("Delay (ms)"), 1, 0);
    fields->addWidget(m_delay, 1, 1);
    fields->addWidget(m_effective, 1, 2, 1, 2);
    fields->setColumnStretch(1, 1);
    layout->addLayout(fields);

    connect(m_add, &QPushButton::clicked, this, [this] {
        m_model.OnAdd(m_available->currentRow());
        Refresh();
    });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        m_model.OnRemove(m_chosen->currentRow());
        Refresh();
    });
    connect(m_available, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        m_model.OnDblClickAvailable(m_available->row(item));
        Refresh();
    });
    connect(m_chosen, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        m_model.OnDblClickChosen(m_chosen->row(item));
        Refresh();
    });
    // This signal also fires when code changes the row, so Refresh has to block it while it
    // refills the list.
    connect(m_chosen, &QListWidget::currentRowChanged, this, [this](int row) { m_model.SetChosenSelection(row); });
    // The level changes no other field, so it skips the Refresh that the delay needs for its
    // effective value.
    connect(m_level, &QLineEdit::textEdited, this, [this](const QString& t) { m_model.SetLevelText(S(t)); });
    // activated is emitted for a user's choice only, so setCurrentIndex in Refresh does not come
    // back here.
    connect(m_slope, &QComboBox::activated, this, [this](int index) { m_model.SetSlopeSelection(index); });
    connect(m_delay, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_model.OnDelayChanged(S(t));
        Refresh();
    });
}

void TriggerPageWidget::Refresh()
{
    FillList(m_available, m_model.Available());
    {
        const QSignalBlocker block(m_chosen); // the selection is the model's, not a user's pick
        // FillList picks a row of its own. Unblocked, that row would reach the model and replace
        // the selection that the next line reads.
        FillList(m_chosen, m_model.Chosen());
        m_chosen->setCurrentRow(m_model.ChosenSelection());
    }
    m_add->setEnabled(m_model.AddEnabled());
    m_level->setEnabled(m_model.LevelEnabled());
    SetText(m_level, m_model.LevelText());
    m_slope->setCurrentIndex(m_model.SlopeSelection());
    SetText(m_delay, m_model.DelayText());
    m_effective->setText(Q(m_model.EffectiveDelayLabel()));
}

// The page widgets get references to the pages inside m_model, which is built before them in the
// initializer list.
OscPropSheet::OscPropSheet(AcquisitionRecord* acq, bool reverseLinear, int initialPage, QWidget* owner)
    : QDialog(owner), m_model(acq, reverseLinear)
{
    setWindowTitle(Q(CDlgPSOscProp::Title()));
    m_tabs = new QTabWidget;
    m_general = new GeneralPageWidget(m_model.General());
    m_signal = new SignalPageWidget(m_model.Signal());
    m_trigger = new TriggerPageWidget(m_model.Trigger());
    // The tabs must be added in the order of the kPage constants, because the tab index is passed
    // to Activate as the page number.
    m_tabs->addTab(m_general, CDlgPSOscProp::kPageTitles[CDlgPSOscProp::kPageGeneral]);
    m_tabs->addTab(m_signal, CDlgPSOscProp::kPageTitles[CDlgPSOscProp::kPageSignal]);
    m_tabs->addTab(m_trigger, CDlgPSOscProp::kPageTitles[CDlgPSOscProp::kPageTrigger]);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_cancel = buttons->button(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &OscPropSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &OscPropSheet::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);

    // A page number below 0 or from kPageCount upwards opens the first tab.
    const int first = initialPage >= 0 && initialPage < CDlgPSOscProp::kPageCount ? initialPage : 0;
    // Called directly because setCurrentIndex emits nothing when the tab is already current, as
    // tab 0 is here. The signal is connected afterwards, so the first page is not activated twice.
    Activate(first);
    m_tabs->setCurrentIndex(first);
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int page) { Activate(page); });
}

OscPropSheet::~OscPropSheet() = default;

// The model switches first, so the widget shows the values it holds after the switch. Pages that
// are not active are not refreshed here.
void OscPropSheet::Activate(int page)
{
    m_model.ActivatePage(page);
    switch (page) {
    case CDlgPSOscProp::kPageGeneral: m_general->Refresh(); break;
    case CDlgPSOscProp::kPageSignal: m_signal->Refresh(); break;
    case CDlgPSOscProp::kPageTrigger: m_trigger->Refresh(); break;
    default: break;
    }
}

// On a refusal the sheet stays open and moves to the page the model names. The trigger page is
// refreshed explicitly, since no currentChanged arrives if its tab is already showing.
void OscPropSheet::accept()
{
    if (!m_model.OnOK(uiServices(), qtWindow(this))) {
        m_tabs->setCurrentIndex(m_model.ActivePage());
        m_trigger->Refresh();
        return;
    }
    QDialog::accept();
}

int ShowAcqProperties(QWidget* owner, AcquisitionRecord* acq, bool reverseLinear, int initialPage)
{
    std::unique_ptr<OscPropSheet> sheet;
    {
        // The wait cursor covers construction only; it must be gone before exec() starts waiting
        // for the user.
        WaitCursor wait;
        sheet = std::make_unique<OscPropSheet>(acq, reverseLinear, initialPage, owner);
    }
    // Closing the window or pressing Escape also gives IDCANCEL.
    return sheet->exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

NewAcqDialog::NewAcqDialog(const std::string& proposal, QWidget* owner) : QDialog(owner)
{
    setWindowTitle(NewAcqNameDialog::kTitle);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(NewAcqNameDialog::kLabel));
    m_name = new QLineEdit(Q(proposal));
    m_name->setObjectName("edit1000");
    // The proposal starts selected, so typing replaces it.
    m_name->selectAll();
    layout->addWidget(m_name);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(280);
}

std::string NewAcqDialog::Name() const { return S(m_name->text()); }

// An accepted empty field returns an empty string, which differs from the nullopt of a cancel; the
// name is not checked here.
std::optional<std::string> AskNewAcquisitionName(QWidget* owner, const std::string& proposal)
{
    NewAcqDialog dlg(proposal, owner);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.Name();
}

} // namespace kym
