// The "Tracks properties" dialog's widgets over the logic of dialogs/TracksDialog: the
// track list, the track's colour, unit, range, "v/div", digital view and visibility, the
// chart-wide settings, and OK, Cancel and Apply. GUI thread only.
#pragma once

#include "dialogs/TracksDialog.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kym {

class ColorButton;

class TracksPropDialog : public QDialog {
public:
    TracksPropDialog(TracksChart* chart, COscMng* manager, const std::string& preselectName,
                     QWidget* owner = nullptr);

    TracksDialog& Model() { return m_model; }
    QListWidget* TrackList() const { return m_list; }
    ColorButton* ColorBtn() const { return m_color; }
    QLineEdit* UnitEdit() const { return m_unit; }
    QLineEdit* MinEdit() const { return m_min; }
    QLineEdit* MaxEdit() const { return m_max; }
    QLineEdit* DivEdit() const { return m_div; }
    QCheckBox* DigitalCheck() const { return m_digital; }
    QCheckBox* ShowCheck() const { return m_show; }
    QPushButton* CenterButton() const { return m_center; }
    QCheckBox* PointsCheck() const { return m_points; }
    QCheckBox* GridCheck() const { return m_grid; }
    QCheckBox* MeasureBarsCheck() const { return m_measureBars; }
    QLineEdit* TimeDivEdit() const { return m_timeDiv; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* ApplyButton() const { return m_apply; }

    void accept() override;

private:
    void Refresh();

    TracksDialog m_model;
    QListWidget* m_list = nullptr;
    ColorButton* m_color = nullptr;
    QLineEdit* m_unit = nullptr;
    QLineEdit* m_min = nullptr;
    QLineEdit* m_max = nullptr;
    QLineEdit* m_div = nullptr;
    QCheckBox* m_digital = nullptr;
    QCheckBox* m_show = nullptr;
    QPushButton* m_center = nullptr;
    QCheckBox* m_points = nullptr;
    QCheckBox* m_grid = nullptr;
    QCheckBox* m_measureBars = nullptr;
    QLineEdit* m_timeDiv = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_apply = nullptr;
};

// Shows the dialog modally; IDOK or IDCANCEL.
int ShowTracksProperties(QWidget* owner, TracksChart* chart, COscMng* manager, const std::string& preselectName);

} // namespace kym
