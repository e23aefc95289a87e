// GraphCtlWidget: the chart control's window on Qt ("GraphCtl_class") with its time
// position slider, its splitter ("ZuResize") and its track list. It adapts resizes,
// scrolling, the splitter drag, the mouse, the keyboard and dropped text to the chart's
// model and interaction, and repaints when asked. GUI thread only.
#pragma once

#include "chart/ChartRender.h"
#include "chart/ZuGraphCtl3.h"

#include <QWidget>

class QSlider;

namespace kym {

class SplitterBar;
class TrackListWidget;

class GraphCtlWidget : public QWidget, private ChartWindowView {
public:
    GraphCtlWidget(ZuGraphCtl3& control, QWidget* parent);
    ~GraphCtlWidget() override;

    QSlider* timePosBar() const { return m_slider; }
    QWidget* splitterBar() const;
    TrackListWidget* trackList() const { return m_list; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void invalidate() override;
    void sliderChanged() override;
    void childWindowsChanged() override;
    void trackRowsChanged() override;
    void trackCellsChanged() override;
    void dropTargetChanged(bool enabled) override;
    void focusChart() override;
    void placeChildren();
    void onSliderAction(int action);

    ZuGraphCtl3& m_control;
    ChartModel& m_model;
    QSlider* m_slider = nullptr;
    SplitterBar* m_splitter = nullptr;
    TrackListWidget* m_list = nullptr;
    ChartFrameCache m_frames; // a repaint of an unchanged chart shows its last frame again
};

// The control's window for IInPlaceControl, made for each control of this module.
std::unique_ptr<ChartWindow> makeQtChartWindow(ZuGraphCtl3& control);

} // namespace kym
