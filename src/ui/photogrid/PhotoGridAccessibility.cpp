/*
 * Describes the grid to assistive technology as a list with one child for each item of the model,
 * in view or not. `GridInterface` makes a `CellInterface` the first time a child is asked for and
 * keeps its id under the row number. A cell stores no more than the grid and that number and asks
 * the grid anew each time, so it speaks for whatever item is in its place now.
 */
#include "ui/photogrid/PhotoGridAccessibility.h"

#include "ui/photogrid/PhotoGrid.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>

namespace {

// One cell: it has no object of its own, so the grid's interface keeps it registered.
class CellInterface final : public QAccessibleInterface {
public:
    CellInterface(PhotoGrid* grid, int row)
        : m_grid(grid)
        , m_row(row)
    {
    }

    // Turns false when the grid is gone or the model has shrunk below this row, and true again if
    // the model grows back. The other methods check it before they use the row.
    bool isValid() const override { return m_grid && m_grid->model() && m_row < m_grid->model()->rowCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_grid.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? m_grid->cellName(m_row) : QString();
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect cell = m_grid->cellRect(m_row).toAlignedRect();
        // `cellRect` counts from the viewport's corner, so the viewport, not the grid, maps it to
        // the screen.
        return QRect(m_grid->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid())
            return state;
        state.focusable = true;
        state.selectable = true;
        // An empty current row equals no number, so the comparison needs no check of its own.
        state.focused = m_grid->hasFocus() && m_grid->currentRow() == m_row;
        state.selected = m_grid->isSelected(m_row);
        const auto shown = m_grid->visibleRows();
        state.offscreen = !shown || m_row < shown->first || m_row > shown->second;
        return state;
    }

private:
    QPointer<PhotoGrid> m_grid;
    int m_row;
};

// The grid: a list of its cells.
class GridInterface final : public QAccessibleWidget {
public:
    explicit GridInterface(PhotoGrid* grid)
        : QAccessibleWidget(grid, QAccessible::List)
    {
    }
    // The cells have no `QObject` whose end would remove them from Qt's registry, so they are
    // taken out by hand here.
    ~GridInterface() override
    {
        for (const QAccessible::Id id : std::as_const(m_cells))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return grid()->model() ? grid()->model()->rowCount() : 0; }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Registered once per row: asking again for the same index gives the same interface, which
        // `indexOfChild` relies on when it compares pointers.
        if (!m_cells.contains(index))
            m_cells.insert(index, QAccessible::registerAccessibleInterface(new CellInterface(grid(), index)));
        return QAccessible::accessibleInterface(m_cells.value(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        return -1;
    }
    // Takes screen coordinates. A point in a gap or past the last item gives no child.
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const auto row = grid()->rowAt(grid()->viewport()->mapFromGlobal(QPoint(x, y)));
        return row ? child(*row) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        const auto row = grid()->currentRow();
        return grid()->hasFocus() && row ? child(*row) : nullptr;
    }

private:
    PhotoGrid* grid() const { return static_cast<PhotoGrid*>(widget()); }

    // Mutable because `child` is const yet fills it on demand.
    mutable QHash<int, QAccessible::Id> m_cells;
};

// Qt tries the factory with the object's class name; null leaves the object to other factories.
QAccessibleInterface* photoGridFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(PhotoGrid::staticMetaObject.className()))
        if (auto* grid = qobject_cast<PhotoGrid*>(object))
            return new GridInterface(grid);
    return nullptr;
}

} // namespace

void installPhotoGridAccessibility()
{
    // The initialiser of a static local runs once, so further grids add no second factory.
    static const bool installed = [] {
        QAccessible::installFactory(photoGridFactory);
        return true;
    }();
    Q_UNUSED(installed);
}
