// TrackListWidget: the chart's track list on Qt, a report view over the control's
// TrackList: its columns, the colour swatch, row selection, and the Delete key, context
// menu and double click handed to the chart's interaction. GUI thread only.
#pragma once

#include "chart/ZuGraphCtl3.h"

#include <QTreeView>

namespace kym {

class TrackListItemModel;

class TrackListWidget : public QTreeView {
public:
    TrackListWidget(ZuGraphCtl3& control, QWidget* parent);
    ~TrackListWidget() override;

    // Rows added, removed or rebuilt: the view reads the list again, its selection included.
    void rowsChanged();
    // Cell texts or column widths changed.
    void cellsChanged();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void selectionChangedByUser(const QItemSelection& selected, const QItemSelection& deselected);
    void applySelection();
    void applyColumnWidths();

    ZuGraphCtl3& m_control;
    TrackList& m_list;
    TrackListItemModel* m_model = nullptr;
    std::array<int32_t, kListColumns> m_appliedWidths{}; // what the list last asked for (-1: nothing yet)
    std::array<bool, kListColumns> m_userSized{};        // widths the user chose
    bool m_applying = false;
    bool m_resizing = false;
};

} // namespace kym
