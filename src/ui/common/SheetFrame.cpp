/*
 * Frames top-level dialogs through one event filter on the application: an outline on the dialog,
 * a place over the middle of its owner window and, for a modal one, a dimming layer on that owner.
 * Showing a dialog runs attach, hiding it runs detach, and moving or resizing a window runs
 * follow, which brings the layers back into line. The layers are child widgets found again by
 * object name, and the marks on a dialog are dynamic properties, so there is no separate table to
 * keep in step.
 */
#include "ui/common/SheetFrame.h"

#include "presentation/ThemeManager.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace ui {

namespace {

constexpr char kScrimName[] = "quorvexSheetScrim";
constexpr char kEdgeName[] = "quorvexSheetEdge";
constexpr char kWatched[] = "quorvexSheetWatched";
constexpr char kFills[] = "quorvexFillsWindow";
constexpr double kScrimOpacity = 0.45;
constexpr int kShadow = 12;

// Dims the owner window behind its open sheets, with a shadow round the topmost.
class Scrim final : public QWidget {
public:
    explicit Scrim(QWidget& owner)
        : QWidget(&owner)
    {
        setObjectName(QLatin1String(kScrimName));
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(owner.rect());
    }

    // The last sheet in the list counts as the topmost. Removing it first keeps a sheet shown
    // again from being listed twice and moves it to the end.
    void add(QDialog* sheet)
    {
        m_sheets.removeAll(sheet);
        m_sheets.append(sheet);
        setGeometry(parentWidget()->rect());
        raise();
        show();
        update();
    }

    /// Hides the scrim once no sheet is left.
    void remove(const QObject* sheet)
    {
        // Only addresses are compared: when this is called from the destroyed signal, the QDialog
        // part of the object is already gone.
        m_sheets.removeIf([sheet](const QDialog* each) { return each == sheet; });
        if (m_sheets.isEmpty())
            hide();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), ContentColors::scrim(kScrimOpacity));
        const QDialog* top = m_sheets.isEmpty() ? nullptr : m_sheets.back();
        if (!top || !top->isVisible())
            return;
        // A soft shadow where the sheet stands over the window.
        const QRect sheet(mapFromGlobal(top->frameGeometry().topLeft()), top->frameGeometry().size());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Six faint layers, reaching 12, 10 and so on down to 2 pixels out, add up to a shadow
        // that is darkest next to the sheet. The shift of 4 makes it reach 8 pixels above and 16
        // below.
        for (int step = kShadow; step > 0; step -= 2) {
            painter.setBrush(ContentColors::shadow(0.05));
            painter.drawRoundedRect(QRectF(sheet).adjusted(-step, -step + 4, step, step + 4), step, step);
        }
    }

private:
    // Each leaves the list when it hides or goes away.
    QList<QDialog*> m_sheets;
};

// A sheet's own outline, over its contents, taking no input.
class Edge final : public QWidget {
public:
    explicit Edge(QDialog& sheet)
        : QWidget(&sheet)
    {
        setObjectName(QLatin1String(kEdgeName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        follow();
    }

    void follow()
    {
        const QRect all = parentWidget()->rect();
        setGeometry(all);
        // Cuts the widget down to a frame one pixel wide, so the sheet's contents are not covered.
        setMask(QRegion(all).subtracted(QRegion(all.adjusted(1, 1, -1, -1))));
        raise();
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(QPen(::palette(ThemeManager::shared().current()).outline, 1));
        painter.setBrush(Qt::NoBrush);
        // A one pixel pen draws the right and bottom lines just past the rectangle, where they
        // would be clipped without this.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

Scrim* scrimOf(const QWidget& owner)
{
    // Scrim and Edge declare no meta-object of their own, so the name is what tells them from
    // other child widgets and must stay unique to them.
    return owner.findChild<Scrim*>(QLatin1String(kScrimName), Qt::FindDirectChildrenOnly);
}

Edge* edgeOf(const QWidget& sheet)
{
    return sheet.findChild<Edge*>(QLatin1String(kEdgeName), Qt::FindDirectChildrenOnly);
}

bool isSheet(QObject* object)
{
    auto* dialog = qobject_cast<QDialog*>(object);
    // A dialog embedded in another widget is not a window and gets no frame.
    return dialog && dialog->isWindow();
}

class SheetFrames final : public QObject {
public:
    SheetFrames()
        : QObject(qApp)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            if (isSheet(watched))
                attach(static_cast<QDialog*>(watched));
            break;
        case QEvent::Hide:
            if (isSheet(watched))
                detach(static_cast<QDialog*>(watched));
            break;
        case QEvent::Resize:
        case QEvent::Move:
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isWindow())
                follow(*widget);
            break;
        case QEvent::ChildAdded:
            // Contents added later would cover the outline.
            if (isSheet(watched))
                if (Edge* edge = edgeOf(*static_cast<QWidget*>(watched)))
                    edge->raise();
            break;
        default: break;
        }
        // The filter only observes; each event goes on to its receiver.
        return false;
    }

private:
    static void follow(QWidget& window)
    {
        // A sheet that fills its window takes the window's new size and place.
        for (QDialog* sheet : window.findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
            if (sheet->isVisible() && sheet->property(kFills).toBool())
                attach(sheet);
        // The window may be an owner, a sheet, or both when one sheet has opened another, so both
        // kinds of layer are looked for.
        if (Scrim* scrim = scrimOf(window)) {
            scrim->setGeometry(window.rect());
            scrim->raise();
        }
        if (Edge* edge = edgeOf(window))
            edge->follow();
        // The shadow is painted by the owner's scrim, so a sheet that moved needs that scrim
        // painted again.
        if (auto* sheet = qobject_cast<QDialog*>(&window))
            if (QWidget* owner = sheetOwner(*sheet))
                if (Scrim* scrim = scrimOf(*owner))
                    scrim->update();
    }

    static void attach(QDialog* sheet)
    {
        Edge* edge = edgeOf(*sheet);
        if (!edge)
            edge = new Edge(*sheet);
        edge->follow();
        QWidget* owner = sheetOwner(*sheet);
        // Without a visible owner the sheet keeps its outline but is not sized, centred or dimmed
        // behind.
        if (!owner || !owner->isVisible())
            return;
        // Never larger than the window it belongs to, and over its middle.
        const QRect area = owner->geometry();
        // A sheet of 960 by 760 over a window of 800 by 700 becomes 800 by 700; over a larger
        // window it keeps its size unless it is marked as filling.
        const QSize size = sheet->property(kFills).toBool() ? area.size() : sheet->size().boundedTo(area.size());
        if (size != sheet->size()) {
            // The limits are loosened first because resize is held within them: a minimum of 720
            // by 600 would otherwise stop a sheet from fitting a window of 640 by 480.
            sheet->setMinimumSize(sheet->minimumSize().boundedTo(size));
            sheet->setMaximumSize(sheet->maximumSize().expandedTo(size));
            sheet->resize(size);
        }
        const QSize frame = sheet->frameGeometry().size().boundedTo(owner->frameGeometry().size());
        // Placing a window positions its frame, so the frame's size is what gets centred: 960 wide
        // over an area 1200 wide starting at 100 lands at 220.
        sheet->move(
            area.left() + (area.width() - frame.width()) / 2, area.top() + (area.height() - frame.height()) / 2);
        // A non-modal dialog leaves its owner usable, so the owner is not dimmed.
        if (sheet->windowModality() == Qt::NonModal)
            return;
        Scrim* scrim = scrimOf(*owner);
        if (!scrim)
            scrim = new Scrim(*owner);
        scrim->add(sheet);
        // A sheet can be shown many times but needs this connection once. With the scrim as
        // context, the connection ends if the scrim goes first.
        if (!sheet->property(kWatched).toBool()) {
            sheet->setProperty(kWatched, true);
            QObject::connect(sheet, &QObject::destroyed, scrim, [scrim](QObject* gone) { scrim->remove(gone); });
        }
    }

    static void detach(QDialog* sheet)
    {
        QWidget* owner = sheetOwner(*sheet);
        if (!owner)
            return;
        if (Scrim* scrim = scrimOf(*owner))
            scrim->remove(sheet);
    }
};

} // namespace

void fillsItsWindow(QDialog& sheet)
{
    // Read when the sheet is attached, so set it before showing the sheet.
    sheet.setProperty(kFills, true);
}

void installSheetFrames()
{
    static SheetFrames* frames = nullptr;
    // Needs the QApplication to exist, as the filter is installed on it and owned by it; later
    // calls do nothing.
    if (!frames)
        frames = new SheetFrames;
}

QWidget* sheetOwner(const QDialog& dialog)
{
    QWidget* parent = dialog.parentWidget();
    // The parent may be a control deep inside the window, so its top-level window is taken.
    return parent ? parent->window() : nullptr;
}

QWidget* scrimOver(const QWidget& window)
{
    Scrim* scrim = scrimOf(window);
    // The scrim is kept, hidden, after the last sheet closes, so finding one is not enough.
    return scrim && scrim->isVisible() ? scrim : nullptr;
}

} // namespace ui
