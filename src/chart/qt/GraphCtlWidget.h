// GraphCtlWidget: the chart control's window on Qt ("GraphCtl_class") with its time
// position slider, its splitter ("ZuResize") and the area of the track list. It adapts
// resizes, scrolling and the splitter drag to the chart model and repaints when asked.
// GUI thread only.
#pragma once

#include "chart/ZuGraphCtl3.h"

#include <QWidget>

class QSlider;

namespace kym {

class SplitterBar;

class GraphCtlWidget : public QWidget, private ChartView {
public:
    GraphCtlWidget(ZuGraphCtl3& control, QWidget* parent);
    ~GraphCtlWidget() override;

    QSlider* timePosBar() const { return m_slider; }
    QWidget* splitterBar() const;
    QWidget* trackList() const { return m_list; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void invalidate() override;
    void sliderChanged() override;
    void childWindowsChanged() override;
    void placeChildren();
    void onSliderAction(int action);

    ZuGraphCtl3& m_control;
    ChartModel& m_model;
    QSlider* m_slider = nullptr;
    SplitterBar* m_splitter = nullptr;
    QWidget* m_list = nullptr;
};

// The control's window for IInPlaceControl, made for each control of this module.
std::unique_ptr<ChartWindow> makeQtChartWindow(ZuGraphCtl3& control);

} // namespace kym
