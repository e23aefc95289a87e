// The acquisition properties sheet's widgets: the "Acquisition properties" dialog with its
// General, Signal and Trigger pages (no Apply button), and the new-acquisition dialog.
// Every value and rule is the logic's (dialogs/DlgPSOscProp); these bind widgets to it.
// GUI thread only.
#pragma once

#include "dialogs/DlgPSOscProp.h"

#include <QDialog>

#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace kym {

// Declared ahead because the sheet keeps pointers to the pages, whose classes follow it.
class GeneralPageWidget;
class SignalPageWidget;
class TriggerPageWidget;

// Owns the model by value, while the pages are child widgets that refer into it. Members are
// destroyed before the QDialog base deletes its children, so page code must not use the model
// during destruction.
class OscPropSheet : public QDialog {
public:
    OscPropSheet(AcquisitionRecord* acq, bool reverseLinear, int initialPage, QWidget* owner = nullptr);
    ~OscPropSheet() override;

    CDlgPSOscProp& Model() { return m_model; }
    QTabWidget* Tabs() const { return m_tabs; }
    GeneralPageWidget* General() const { return m_general; }
    SignalPageWidget* Signal() const { return m_signal; }
    TriggerPageWidget* Trigger() const { return m_trigger; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

    // Asks the model first and reaches QDialog::accept only when it agrees, so the OK button does
    // not always close the sheet.
    void accept() override;

private:
    // Runs once from the constructor for the first page, then on each tab change.
    void Activate(int page);

    CDlgPSOscProp m_model;
    QTabWidget* m_tabs = nullptr;
    GeneralPageWidget* m_general = nullptr;
    SignalPageWidget* m_signal = nullptr;
    TriggerPageWidget* m_trigger = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

// Sends the name to the model on each keystroke, so nothing has to be collected when the sheet is
// accepted.
class GeneralPageWidget : public QWidget {
public:
    explicit GeneralPageWidget(CDlgPPAcqGen& model, QWidget* parent = nullptr);
    void Refresh();
    QLineEdit* NameEdit() const { return m_name; }

private:
    // A reference to a page of the sheet's model; it must stay alive for as long as the widget
    // handles events.
    CDlgPPAcqGen& m_model;
    QLineEdit* m_name = nullptr;
};

// Keeps no signal or timing values of its own: the lists, texts and labels are copies of the
// model's state.
class SignalPageWidget : public QWidget {
public:
    explicit SignalPageWidget(CDlgPPOscSign& model, QWidget* parent = nullptr);
    // Call it after any change made to the model from outside the widget; nothing notifies the
    // page.
    void Refresh();
    QListWidget* AvailableList() const { return m_available; }
    QListWidget* SelectedList() const { return m_selected; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* RemoveButton() const { return m_remove; }
    QLineEdit* SampleTimeEdit() const { return m_sampleTime; }
    QLineEdit* DurationEdit() const { return m_duration; }
    QLabel* EffectiveLabel() const { return m_effective; }
    QLabel* DurationLabel() const { return m_durationLabel; }
    QLabel* MinTimeLabel() const { return m_minTime; }

private:
    CDlgPPOscSign& m_model;
    QListWidget* m_available = nullptr;
    QListWidget* m_selected = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QLineEdit* m_sampleTime = nullptr;
    QLineEdit* m_duration = nullptr;
    QLabel* m_effective = nullptr;
    QLabel* m_durationLabel = nullptr;
    QLabel* m_minTime = nullptr;
};

// Differs from the signal page in that the row of its right-hand list is model state too, reported
// through SetChosenSelection.
class TriggerPageWidget : public QWidget {
public:
    explicit TriggerPageWidget(CDlgPPTriggerProp& model, QWidget* parent = nullptr);
    // Also enables or disables the level field and restores the chosen row and the slope from the
    // model.
    void Refresh();
    QListWidget* AvailableList() const { return m_available; }
    QListWidget* ChosenList() const { return m_chosen; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* RemoveButton() const { return m_remove; }
    QLineEdit* LevelEdit() const { return m_level; }
    QComboBox* SlopeCombo() const { return m_slope; }
    QLineEdit* DelayEdit() const { return m_delay; }
    QLabel* EffectiveLabel() const { return m_effective; }

private:
    CDlgPPTriggerProp& m_model;
    QListWidget* m_available = nullptr;
    QListWidget* m_chosen = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QLineEdit* m_level = nullptr;
    QComboBox* m_slope = nullptr;
    QLineEdit* m_delay = nullptr;
    QLabel* m_effective = nullptr;
};

// Shows the sheet on the acquisition, opening `initialPage` first; IDOK or IDCANCEL.
int ShowAcqProperties(QWidget* owner, AcquisitionRecord* acq, bool reverseLinear, int initialPage);

// The new-acquisition dialog: a name field starting with the proposal.
class NewAcqDialog : public QDialog {
public:
    NewAcqDialog(const std::string& proposal, QWidget* owner = nullptr);
    // Returns the field's present text untrimmed, whether or not the dialog was accepted, so the
    // caller has to test the result of exec() first.
    std::string Name() const;
    QLineEdit* NameEdit() const { return m_name; }

private:
    QLineEdit* m_name = nullptr;
};

// The name typed, or none when the user cancels.
std::optional<std::string> AskNewAcquisitionName(QWidget* owner, const std::string& proposal);

} // namespace kym
