/*
 * Checks a photo grid by sending it Qt mouse and key events and comparing what it reports with
 * values the tests work out themselves. An Owner fills the model and counts thumbnail requests by
 * id, and lambdas given to the grid record the taps it runs. Geometry comes from the grid's own
 * cellRect, so no test depends on a fixed cell size. Timing is handled in two ways: the scroll
 * animation runs on a test clock, while the wait for a second click runs on a real timer.
 */
#include "ui/photogrid/PhotoGrid.h"

#include "presentation/ThemeColors.h"
#include "support/AnimationClock.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>

namespace {

/// An owner of a grid: numbered items, and a record of what the grid asked for.
struct Owner {
    // Looking an id up with [] adds it with a count of 0, and requested() would then list it too.
    std::map<QString, int> requests;
    // The image callback has nothing for any id, so each thumbnail has to be asked for through the
    // second one. That lambda holds this, so an Owner must stay where it was built.
    PhotoGridModel model{
        [](const QString&) { return std::optional<QImage>(); }, [this](const QString& id) { ++requests[id]; }};

    explicit Owner(int count)
    {
        std::vector<PhotoGridItem> items;
        // Ids count from zero like the rows: row 2 holds "item-2".
        for (int n = 0; n < count; ++n)
            items.push_back({QStringLiteral("item-%1").arg(n), std::nullopt, 0});
        model.setItems(std::move(items));
    }
};

/// Takes the mouse events that the grid passes on.
class Surround final : public QWidget {
public:
    // Stays 0 when the grid accepts the press, because Qt hands a mouse event on to the parent
    // only if the child ignored it.
    int presses = 0;

protected:
    // Not calling the base class leaves the event accepted, so it climbs no further.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void mouseReleaseEvent(QMouseEvent*) override { }
};

// With a parent, the grid belongs both to the returned pointer and to that parent. The pointer
// must be destroyed first, so callers declare it after the parent. Such a grid becomes visible
// once the parent is shown as well.
std::unique_ptr<PhotoGrid> shownGrid(PhotoGridModel& model, QWidget* parent = nullptr)
{
    auto grid = std::make_unique<PhotoGrid>(&model, PhotoGrid::Options(), parent);
    grid->resize(600, 400);
    grid->show();
    return grid;
}

// The rows whose cells lie in the viewport, worked out cell by cell.
std::set<QString> cellsInView(const PhotoGrid& grid, const PhotoGridModel& model)
{
    // Walks every row instead of asking the grid which ones it considers visible, so the result is
    // an independent check. Cells that merely touch the viewport's edge do not intersect it and
    // are left out.
    std::set<QString> ids;
    const QRectF view(grid.viewport()->rect());
    for (int row = 0; row < model.rowCount(); ++row) {
        if (grid.cellRect(row).intersects(view))
            ids.insert(model.item(row).id);
    }
    return ids;
}

// Drops the counts and keeps the ids, for comparing with cellsInView().
std::set<QString> requested(const Owner& owner)
{
    std::set<QString> ids;
    for (const auto& [id, count] : owner.requests)
        ids.insert(id);
    return ids;
}

TEST(PhotoGrid, OnlyCellsInViewAskForThumbnailsAndAskAgainWhenTheyComeBack)
{
    Owner owner(10000);
    auto grid = shownGrid(owner.model);

    const auto first = cellsInView(*grid, owner.model);
    ASSERT_FALSE(first.empty());
    // Guards the comparison below: if cellRect placed far too many cells in view, the two sets
    // could still agree.
    EXPECT_LT(first.size(), 40u);
    EXPECT_EQ(requested(owner), first);
    for (const auto& id : first)
        EXPECT_EQ(owner.requests[id], 1) << id.toStdString();

    // Repainting asks for nothing more.
    grid->viewport()->repaint();
    // One pixel more makes the grid lay itself out again, with the same cells expected in view.
    grid->resize(600, 401);
    EXPECT_EQ(requested(owner), first);

    // Half way down 10000 items is far from the top, so no cell is in both sets.
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum() / 2);
    const auto middle = cellsInView(*grid, owner.model);
    for (const auto& id : middle)
        EXPECT_EQ(owner.requests[id], 1) << id.toStdString();
    // The sizes add up only if the sets are disjoint and the jump asked for none of the rows it
    // passed over.
    EXPECT_EQ(requested(owner).size(), first.size() + middle.size());

    // The first cells left the view and return, which costs one more request each. A count of
    // exactly 2 also shows that the repaint and the resize above added none.
    grid->verticalScrollBar()->setValue(0);
    for (const auto& id : first)
        EXPECT_EQ(owner.requests[id], 2) << id.toStdString();
}

TEST(PhotoGrid, AHiddenGridAsksForNothing)
{
    Owner owner(50);
    PhotoGrid grid(&owner.model);
    // The same size as the shown grids, so the missing show() is what accounts for the silence.
    grid.resize(600, 400);
    EXPECT_TRUE(owner.requests.empty());
}

TEST(PhotoGrid, ANewTriggerScrollsToTheFirstItemAndTheSameOneDoesNot)
{
    Owner empty(0);
    auto grid = shownGrid(empty.model);
    grid->setScrollToTopTrigger(7); // nothing to scroll, but the value is remembered

    std::vector<PhotoGridItem> items;
    for (int n = 0; n < 500; ++n)
        items.push_back({QString::number(n), std::nullopt, 0});
    empty.model.setItems(items);
    QCoreApplication::processEvents(); // the scroll bar takes its room
    QScrollBar* bar = grid->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    // Read back from the bar, so the later comparison is with the position it really took.
    const int middle = bar->value();

    // The scroll moves as far as the test moves its clock.
    uitest::AnimationClock animations;
    // Twice the animation's length, so a scroll that was started has surely ended.
    const std::chrono::milliseconds scrolled(2 * PhotoGrid::kScrollToTopMs);
    // The same value as was set while the grid was empty. Had it not been remembered then, this
    // would count as new and scroll to the top.
    grid->setScrollToTopTrigger(7);
    animations.run(scrolled);
    EXPECT_EQ(bar->value(), middle);

    grid->setScrollToTopTrigger(8);
    animations.run(scrolled);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(grid->rowAt(grid->cellRect(0).center().toPoint()), 0);
    EXPECT_GE(grid->cellRect(0).top(), 0);
}

// sendEvent delivers at once, so the grid's handlers have run when this returns. The press names
// the left button as held and the release names none, as Qt reports them.
void click(QWidget* target, QPoint at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(target, &release);
}

// Press, release, then the second press as the window system reports it, and its release.
void doubleClick(QWidget* target, QPoint at)
{
    click(target, at);
    QMouseEvent second(QEvent::MouseButtonDblClick, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(target, &second);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(target, &release);
}

/// A grid in a window after a button: Tab from the button brings the keyboard to the grid.
struct TabbedGrid {
    // Declared first and so destroyed last: the button and the grid are its children and must be
    // gone before it, or it would delete them itself.
    QWidget window;
    // Created before the grid, which puts it ahead of the grid in the tab order.
    QPushButton before{QStringLiteral("Before"), &window};
    std::unique_ptr<PhotoGrid> grid;

    explicit TabbedGrid(PhotoGridModel& model)
        : grid(shownGrid(model, &window))
    {
        // Leaves 40 pixels for the button; with the grid's height of 400 that makes the window's
        // 440.
        grid->move(0, 40);
        window.resize(600, 440);
        window.show();
    }
    /// False when the window does not come to the front or Tab does not reach the grid.
    bool tabIn()
    {
        // Key focus needs an active window, so without this wait hasFocus() could be false for
        // reasons unrelated to the grid.
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        before.setFocus();
        QTest::keyClick(&before, Qt::Key_Tab);
        return grid->hasFocus();
    }
};

// One row of the table: which actions are set, which gesture is made, and how many calls of each
// action must follow.
struct TapCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    bool single;
    bool dbl;
    bool doubleClick;
    int singles;
    int doubles;
    /// Whether the press reaches the widget around the grid.
    bool passedOn;
};

class PhotoGridTaps : public testing::TestWithParam<TapCase> { };

TEST_P(PhotoGridTaps, ResolveSingleAndDoubleClicks)
{
    const TapCase& c = GetParam();
    Owner owner(20);
    // Declared before the grid, its child, so that the grid is destroyed first.
    Surround surround;
    surround.resize(600, 400);
    auto grid = shownGrid(owner.model, &surround);
    surround.show();

    std::vector<QString> singles;
    std::vector<QString> doubles;
    if (c.single)
        grid->setOnTap([&](const PhotoGridItem& item) { singles.push_back(item.id); });
    if (c.dbl)
        grid->setOnDoubleTap([&](const PhotoGridItem& item) { doubles.push_back(item.id); });

    // Row 2, hence the id "item-2" checked at the end.
    const QPoint third = grid->cellRect(2).center().toPoint();
    if (c.doubleClick)
        doubleClick(grid->viewport(), third);
    else
        click(grid->viewport(), third);

    // With both actions a single click waits out the double-click interval first.
    if (c.single && c.dbl && !c.doubleClick) {
        // No events have been processed since the click, so a tap here could only have come from
        // the click itself.
        EXPECT_TRUE(singles.empty());
    }
    // The grid's wait for a second click began with the click; a timer of ours begun after it,
    // a little longer, fires after the grid's: by then every tap the grid will run has run.
    bool settled = false;
    // The grid is the timer's context object.
    QTimer::singleShot(QApplication::doubleClickInterval() + 50, grid.get(), [&] { settled = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled; }, 10000));

    EXPECT_EQ(int(singles.size()), c.singles);
    EXPECT_EQ(int(doubles.size()), c.doubles);
    for (const auto& id : singles)
        EXPECT_EQ(id, QStringLiteral("item-2"));
    for (const auto& id : doubles)
        EXPECT_EQ(id, QStringLiteral("item-2"));
    EXPECT_EQ(surround.presses > 0, c.passedOn);
}

// With both actions set, a double click gives 0 singles and 1 double: the second press arrives
// during the wait and cancels the pending single. With the single action alone, each of the two
// presses counts, which gives 2.
INSTANTIATE_TEST_SUITE_P(Table, PhotoGridTaps,
    testing::Values(TapCase{"bothSingleClick", true, true, false, 1, 0, false},
        TapCase{"bothDoubleClick", true, true, true, 0, 1, false},
        TapCase{"doubleOnlySingleClickIsTakenAndDropped", false, true, false, 0, 0, false},
        TapCase{"doubleOnlyDoubleClick", false, true, true, 0, 1, false},
        TapCase{"singleOnlyRunsAtOnce", true, false, false, 1, 0, false},
        TapCase{"singleOnlyDoubleClickIsTwoSingles", true, false, true, 2, 0, false},
        TapCase{"noActionPassesTheClickOn", false, false, false, 0, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhotoGrid, ASingleActionAloneRunsWithoutWaiting)
{
    Owner owner(5);
    auto grid = shownGrid(owner.model);
    int taps = 0;
    grid->setOnTap([&](const PhotoGridItem&) { ++taps; });
    click(grid->viewport(), grid->cellRect(0).center().toPoint());
    // Checked with no event loop run in between, so a tap put off by a timer would still be
    // missing here.
    EXPECT_EQ(taps, 1);
}

TEST(PhotoGrid, ClicksBetweenCellsHitNoItem)
{
    Owner owner(5);
    auto grid = shownGrid(owner.model);
    const QRectF a = grid->cellRect(0);
    const QRectF b = grid->cellRect(1);
    // Half way between the right edge of cell 0 and the left edge of cell 1, at the height of
    // their middle.
    const QPoint gap((a.right() + b.left()) / 2, a.center().y());
    EXPECT_EQ(grid->rowAt(gap), std::nullopt);
    EXPECT_EQ(grid->rowAt(b.center().toPoint()), 1);
}

TEST(PhotoGrid, TheKeyboardMovesThroughTheCellsAndActsAsClicksDo)
{
    Owner owner(60);
    TabbedGrid tabbed(owner.model);
    PhotoGrid* grid = tabbed.grid.get();
    std::vector<QString> singles;
    std::vector<QString> doubles;
    grid->setOnTap([&](const PhotoGridItem& item) { singles.push_back(item.id); });
    grid->setOnDoubleTap([&](const PhotoGridItem& item) { doubles.push_back(item.id); });
    // Depends on the layout, so the expected rows for Up and Down are derived from it. More than
    // one column is needed, or Right and Down would lead to the same cell.
    const int columns = int(grid->columns().count);
    ASSERT_GT(columns, 1);
    ASSERT_TRUE(tabbed.tabIn());
    EXPECT_EQ(grid->currentRow(), 0);
    // Reached by Tab, the first cell wears a ring that stands out from the ground (3:1).
    const auto ringAndGround = [&] {
        // Both colours come from the strip left of the first cell: 2 pixels out lies on the ring,
        // 6 pixels out lies beyond it on the ground.
        const QImage shown = grid->viewport()->grab().toImage();
        const QRectF first = grid->cellRect(0);
        const int y = int(first.center().y());
        return std::pair(shown.pixelColor(int(first.left()) - 2, y), shown.pixelColor(int(first.left()) - 6, y));
    };
    const auto [ring, ground] = ringAndGround();
    EXPECT_GE(contrastRatio(ring, ground), 3.0);

    // Each move starts where the last one ended. With 4 columns the rows go 1, 5, 4, 0, 0, 59, 59,
    // 0.
    const struct {
        Qt::Key key;
        int row;
    } moves[]{
        {Qt::Key_Right, 1},
        {Qt::Key_Down, 1 + columns},
        {Qt::Key_Left, columns},
        {Qt::Key_Up, 0},
        {Qt::Key_Left, 0}, // the first cell stays the first
        {Qt::Key_End, 59},
        {Qt::Key_Right, 59},
        {Qt::Key_Home, 0},
    };
    for (const auto& move : moves) {
        QTest::keyClick(grid, move.key);
        EXPECT_EQ(grid->currentRow(), move.row) << move.key;
        // Scrolled so that the cell shows whole.
        EXPECT_TRUE(QRectF(grid->viewport()->rect()).contains(grid->cellRect(move.row))) << move.key;
    }
    // The table ended on row 0, so this makes row 1 current. Space and Return then run one action
    // each, without the wait that a mouse click has.
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Space);
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(singles, std::vector<QString>{"item-1"});
    EXPECT_EQ(doubles, std::vector<QString>{"item-1"});

    // A click moves the keyboard's cell too, and the ring goes until a key is used.
    click(grid->viewport(), grid->cellRect(0).center().toPoint());
    EXPECT_EQ(grid->currentRow(), 0);
    const auto [after, behind] = ringAndGround();
    // Equal colours at both points mean that no ring is drawn.
    EXPECT_EQ(after, behind);
}

TEST(PhotoGrid, WithoutActionsTheArrowsScrollAndNoCellIsCurrent)
{
    Owner owner(60);
    TabbedGrid tabbed(owner.model);
    PhotoGrid* grid = tabbed.grid.get();
    ASSERT_TRUE(tabbed.tabIn());
    QTest::keyClick(grid, Qt::Key_Down);
    // The focus is on the grid, yet with no action to run there is no cell to act on, so Down
    // moves the scroll bar instead.
    EXPECT_EQ(grid->currentRow(), std::nullopt);
    EXPECT_GT(grid->verticalScrollBar()->value(), 0);
}

TEST(PhotoGrid, AScreenReaderHearsTheCellsByCaptionOrPlace)
{
    Owner owner(3);
    owner.model.setItems(
        {{"a", QStringLiteral("Summer"), 0}, {"b", std::nullopt, 0}, {"c", QStringLiteral("Winter"), 0, true}});
    TabbedGrid tabbed(owner.model);
    PhotoGrid* grid = tabbed.grid.get();
    // An action must be set, or the grid would have no current cell for the focus checks below.
    grid->setOnTap([](const PhotoGridItem&) {});
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(grid);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), 3);
    // The second item has no caption, so it is named by its place, counted from one: row 1 is
    // "Item 2 of 3".
    const QStringList names{"Summer", "Item 2 of 3", "Winter"};
    for (int row = 0; row < 3; ++row) {
        QAccessibleInterface* cell = list->child(row);
        EXPECT_EQ(cell->text(QAccessible::Name), names[row]);
        EXPECT_EQ(list->indexOfChild(cell), row);
        EXPECT_EQ(cell->parent(), list);
        // Accessible rectangles and childAt() both use screen coordinates, so the centre can be
        // passed straight back.
        const QRect at = cell->rect();
        EXPECT_EQ(list->childAt(at.center().x(), at.center().y()), cell);
    }
    ASSERT_TRUE(tabbed.tabIn());
    QTest::keyClick(grid, Qt::Key_End);
    ASSERT_NE(list->focusChild(), nullptr);
    EXPECT_EQ(list->focusChild()->text(QAccessible::Name), "Winter");
    EXPECT_TRUE(list->child(2)->state().focused);
    EXPECT_FALSE(list->child(0)->state().focused);
    // The owner's choice is heard as selected.
    EXPECT_TRUE(list->child(2)->state().selected);
    // Neither focused nor marked by the owner, in contrast to the last cell, which is both.
    EXPECT_FALSE(list->child(1)->state().selected);
}

} // namespace
