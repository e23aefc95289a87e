/*
 * Presents the control's TrackList as a Qt table and carries the user's selection, column widths,
 * keys and double clicks back to the control. The item model keeps no copy of the cells, so a
 * change in the list shows up after rowsChanged() or cellsChanged() announces it. Selection and
 * widths travel both ways through Qt signals that do not tell who caused them. The flags
 * m_applying and m_resizing mark the widget's own changes, so that the handlers do not record them
 * as the user's.
 */
#include "chart/qt/TrackListWidget.h"

#include "platform/qt/QtCanvas.h"

#include <QAbstractTableModel>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace kym {

// The list's cells as a Qt table: texts and alignment.
class TrackListItemModel : public QAbstractTableModel {
public:
    TrackListItemModel(TrackList& list, QObject* parent) : QAbstractTableModel(parent), m_list(list) {}

    // A valid parent has no rows: the table is flat, and the tree view would otherwise find the
    // whole list again below each row.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_list.rowCount(); }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kListColumns; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // The row is checked against the live list, because the view can still hold an index from
        // before rows were removed, until the next reset.
        if (!index.isValid() || index.row() >= m_list.rowCount())
            return {};
        const int c = index.column();
        switch (role) {
        case Qt::DisplayRole:
            // The colour column has no text; SwatchDelegate paints that cell.
            return c == kColColor ? QString() : toQString(m_list.cell(index.row(), c));
        case Qt::TextAlignmentRole:
            return int(alignment(c));
        case Qt::ToolTipRole: {
            // The whole value, also where the user made the column too narrow for it.
            if (c == kColColor)
                return {};
            const QString text = toQString(m_list.cell(index.row(), c));
            // An invalid QVariant stands for no tooltip at an empty cell.
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= kListColumns)
            return {};
        if (role == Qt::DisplayRole)
            return QString::fromUtf8(TrackList::header(section).c_str());
        if (role == Qt::TextAlignmentRole)
            return int(alignment(section));
        return {};
    }

    void reload()
    {
        // Nothing happens between the two calls because the data lives in TrackList and has
        // already changed; the pair makes the view drop its old indexes and read again.
        beginResetModel();
        endResetModel();
    }
    void cellsChanged()
    {
        // An empty list has no last row to name. With 3 rows the range runs from row 0 to row 2
        // over all columns.
        if (m_list.rowCount() > 0)
            emit dataChanged(index(0, 0), index(m_list.rowCount() - 1, kListColumns - 1));
    }

private:
    static Qt::Alignment alignment(int c)
    {
        switch (TrackList::column(c).align) {
        case CellAlign::Centre: return Qt::AlignCenter;
        case CellAlign::Right: return Qt::AlignRight | Qt::AlignVCenter;
        case CellAlign::Left: break;
        }
        return Qt::AlignLeft | Qt::AlignVCenter;
    }

    TrackList& m_list;
};

// The colour cell: a swatch of the track's colour filling the cell, selected or not.
class SwatchDelegate : public QStyledItemDelegate {
public:
    SwatchDelegate(TrackList& list, QObject* parent) : QStyledItemDelegate(parent), m_list(list) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Other columns, and a row for which the list returns no track, fall back to the standard
        // painting.
        Track3* track = index.column() == kColColor ? m_list.track(index.row()) : nullptr;
        if (!track) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        p->save();
        p->setPen(option.palette.color(QPalette::Text));
        p->setBrush(toQColor(track->color()));
        // A one-pixel outline extends one pixel beyond the size given to drawRect(), so a cell 20
        // pixels wide is passed as 19 to stay inside it.
        p->drawRect(option.rect.adjusted(0, 0, -1, -1));
        p->restore();
    }

private:
    TrackList& m_list;
};

TrackListWidget::TrackListWidget(ZuGraphCtl3& control, QWidget* parent)
    : QTreeView(parent), m_control(control), m_list(control.trackList())
{
    setObjectName(QStringLiteral("TrackList"));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(true);
    // Lets a column shrink to nothing, which is how a width of 0 from the list hides it.
    header()->setMinimumSectionSize(0);

    m_model = new TrackListItemModel(m_list, this);
    setModel(m_model);
    setItemDelegateForColumn(kColColor, new SwatchDelegate(m_list, this));
    // Differs from any width of 0 or more, so the first applyColumnWidths() treats such columns as
    // changed.
    m_appliedWidths.fill(-1);
    const std::array<int, kListColumns> order = listColumnOrder();
    // The current visual index is looked up on each turn because earlier moves shift the other
    // columns. For the order 2, 0, 1, moving column 2 to the front pushes column 0 to place 1,
    // where the second turn finds it.
    for (int visual = 0; visual < kListColumns; ++visual)
        header()->moveSection(header()->visualIndex(order[size_t(visual)]), visual);
    // A column the user sized keeps its width; the others follow their content.
    connect(header(), &QHeaderView::sectionResized, this, [this](int c, int, int w) {
        // resizeSection() raises this same signal; m_resizing keeps the widths set by
        // applyColumnWidths() from being marked as the user's choice.
        if (m_resizing || c < 0 || c >= kListColumns)
            return;
        m_userSized[size_t(c)] = true;
        m_list.setColumnWidth(c, w);
        m_appliedWidths[size_t(c)] = w;
    });
    // Connected after setModel(), which gives the view a new selection model; a connection made
    // earlier would be to the old one.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& s, const QItemSelection& d) { selectionChangedByUser(s, d); });
    applyColumnWidths();
}

TrackListWidget::~TrackListWidget() = default;

void TrackListWidget::rowsChanged()
{
    // The reset comes first, as it empties the view's selection without emitting selectionChanged.
    // The list's own selection therefore survives and can be put back by the next call.
    m_model->reload();
    applySelection();
    applyColumnWidths();
}

void TrackListWidget::cellsChanged()
{
    m_model->cellsChanged();
    applyColumnWidths();
}

// A visible column is as wide as the list asks, and wider where its header or a cell needs
// it, so that no number is cut; a column the user sized keeps the user's width.
void TrackListWidget::applyColumnWidths()
{
    m_resizing = true;
    for (int32_t c = 0; c < kListColumns; ++c) {
        const int32_t asked = m_list.columnWidth(c);
        int32_t w = asked;
        // Content can widen a visible column but not narrow it: asked 40, widest cell 55 and
        // header 48 give 55. The colour column has no text to fit and takes the asked width.
        if (asked > 0 && !m_userSized[size_t(c)] && c != kColColor)
            w = std::max({asked, int32_t(sizeHintForColumn(c)), int32_t(header()->sectionSizeHint(c))});
        // Hiding a column forgets the user's width, so it follows its content when it is shown
        // again.
        if (asked <= 0)
            m_userSized[size_t(c)] = false;
        if (m_appliedWidths[size_t(c)] != w || header()->sectionSize(c) != w) {
            // A visible column the user sized is left alone and just the list's figure is
            // recorded: dragged to 120 and later asked for 80, it stays at 120.
            if (!m_userSized[size_t(c)] || asked <= 0)
                header()->resizeSection(c, w);
            m_appliedWidths[size_t(c)] = w;
        }
    }
    m_resizing = false;
}

void TrackListWidget::applySelection()
{
    // The select() call below emits selectionChanged; this flag stops selectionChangedByUser()
    // from writing the change back and reporting it.
    m_applying = true;
    QItemSelection selection;
    for (int32_t r : m_list.selectedRows())
        selection.select(m_model->index(r, 0), m_model->index(r, kListColumns - 1));
    // The rows are gathered into one selection that replaces the old one in a single step.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_applying = false;
}

void TrackListWidget::selectionChangedByUser(const QItemSelection& selected, const QItemSelection&)
{
    if (m_applying)
        return;
    // The view's full state is copied for all rows, so deselected rows are covered without the
    // second parameter. This is done before rowSelected() is called, so the list is up to date by
    // then. A change that merely deselects rows updates the list and reports nothing.
    for (int32_t r = 0; r < m_list.rowCount(); ++r)
        m_list.setSelected(r, selectionModel()->isRowSelected(r, QModelIndex()));
    std::vector<int32_t> rows;
    // A selected row appears here once per column; taking column 0 alone yields it once.
    for (const QModelIndex& i : selected.indexes())
        if (i.column() == 0)
            rows.push_back(i.row());
    // The selection's ranges come in no fixed row order; sorted, newly selected rows 4 and 1 are
    // reported as 1, then 4.
    std::sort(rows.begin(), rows.end());
    // A sink may change the tracks while the selection is reported; rows are read again.
    for (int32_t r : rows)
        if (r < m_list.rowCount())
            m_control.interaction().rowSelected(r);
}

void TrackListWidget::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Delete) {
        // 46 is the key code for Delete that the interaction expects; the tree view does not see
        // the key.
        m_control.interaction().listKeyDown(46);
        e->accept();
        return;
    }
    QTreeView::keyPressEvent(e);
}

void TrackListWidget::contextMenuEvent(QContextMenuEvent* e)
{
    m_control.interaction().listContextMenu(e->globalPos().x(), e->globalPos().y());
    e->accept();
}

void TrackListWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The view handles the double click first, before the interaction gets a chance to change the
    // rows under it.
    QTreeView::mouseDoubleClickEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    // The list's client area includes its header, as the viewport's coordinates do not.
    QPoint p = viewport()->mapTo(this, e->position().toPoint());
    // With a 24-pixel header and no frame, a double click at viewport y 10 is passed on as 34.
    m_control.interaction().listDblClick(p.x(), p.y());
}

} // namespace kym
