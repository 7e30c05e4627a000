#include "ui/common/Icons.h"

#include "foundation/Log.h"
#include "presentation/SymbolIcons.h"
#include "presentation/ThemeManager.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QSet>

namespace {

// Where an icon takes its colour from: a widget's palette, a role of the current
// theme, or one fixed colour. Read each time the icon is drawn.
struct Ink {
    QPointer<QWidget> widget;
    bool bound = false;
    QPalette::ColorRole widgetRole = QPalette::NoRole;
    std::function<QColor()> colour;

    QColor color(QIcon::Mode mode) const
    {
        if (bound)
            return fromWidget(mode);
        QColor chosen = colour();
        if (mode == QIcon::Disabled)
            chosen.setAlphaF(chosen.alphaF() * 0.35f);
        return chosen;
    }

private:
    QColor fromWidget(QIcon::Mode mode) const
    {
        // A widget gone (the icon copied elsewhere) leaves the application's text colour.
        const QPalette colours = widget ? widget->palette() : QPalette();
        const bool items = widget && (qobject_cast<QAbstractItemView*>(widget) || qobject_cast<QMenu*>(widget));
        QPalette::ColorRole textRole = widgetRole != QPalette::NoRole ? widgetRole
            : items                                                   ? QPalette::Text
            : widget                                                  ? widget->foregroundRole()
                                                                      : QPalette::WindowText;
        // Selected is drawn on the selection colour; menus draw the chosen entry Active.
        if (widgetRole == QPalette::NoRole
            && (mode == QIcon::Selected || (mode == QIcon::Active && qobject_cast<QMenu*>(widget))))
            textRole = QPalette::HighlightedText;
        return colours.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, textRole);
    }
};

// Draws the source icon's shape in the ink's colour on demand, so it stays sharp at
// every size and ratio and takes the colour of the moment it is painted.
class InkIconEngine final : public QIconEngine {
public:
    InkIconEngine(QIcon source, Ink ink)
        : m_source(std::move(source))
        , m_ink(std::move(ink))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, inked(rect.size(), ratio, mode, state));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return inked(size, 1.0, mode, state);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return inked(size, scale, mode, state);
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return m_source.actualSize(size, mode, state);
    }

    QIconEngine* clone() const override { return new InkIconEngine(m_source, m_ink); }
    bool isNull() override { return m_source.isNull(); }

private:
    QPixmap inked(const QSize& size, qreal ratio, QIcon::Mode mode, QIcon::State state) const
    {
        QPixmap pixmap = m_source.pixmap(size, ratio, QIcon::Normal, state);
        if (pixmap.isNull())
            return pixmap;
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(QPointF(), pixmap.deviceIndependentSize()), m_ink.color(mode));
        return pixmap;
    }

    QIcon m_source;
    Ink m_ink;
};

QIcon inked(const QIcon& icon, Ink ink)
{
    if (icon.isNull())
        return {};
    return QIcon(new InkIconEngine(icon, std::move(ink)));
}

// Keeps a label's picture drawn from an icon in the colours of the moment.
class LabelIcon final : public QObject {
public:
    explicit LabelIcon(QLabel& label)
        : QObject(&label)
        , m_label(label)
    {
        setObjectName(QStringLiteral("labelIcon"));
        label.installEventFilter(this);
        connect(&ThemeManager::shared(), &ThemeManager::changed, this, &LabelIcon::draw);
    }

    void show(const QIcon& icon, int pixels)
    {
        m_icon = icon;
        m_pixels = pixels;
        draw();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
            draw();
        return false;
    }

private:
    void draw()
    {
        const QIcon::Mode mode = m_label.isEnabled() ? QIcon::Normal : QIcon::Disabled;
        m_label.setPixmap(m_icon.pixmap(QSize(m_pixels, m_pixels), m_label.devicePixelRatioF(), mode));
    }

    QLabel& m_label;
    QIcon m_icon;
    int m_pixels = 16;
};

} // namespace

namespace ui {

QIcon symbolIcon(QStringView symbol)
{
    const auto themeName = SymbolIcons::themeIconName(symbol);
    if (!themeName) {
        static QSet<QString> reported; // GUI thread only
        if (!reported.contains(symbol.toString())) {
            reported.insert(symbol.toString());
            Log::shared().error("ui", QStringLiteral("No icon for the symbol \"%1\"").arg(symbol));
        }
        return {};
    }
    // Made once per symbol: reading the picture parses its SVG, and screens ask for their icons at every
    // refresh (a Keep of 20 photos refreshed the capture screen's icons 20 times over).
    static QHash<QString, QIcon> made; // GUI thread only
    const QString key = symbol.toString();
    if (const auto found = made.constFind(key); found != made.cend())
        return *found;
    const QString fallback = SymbolIcons::fallbackResource(symbol);
    const QIcon icon = QIcon::fromTheme(*themeName, QFile::exists(fallback) ? QIcon(fallback) : QIcon());
    made.insert(key, icon);
    return icon;
}

QIcon symbolIcon(QStringView symbol, const QWidget& on, QPalette::ColorRole role)
{
    return inkIcon(symbolIcon(symbol), on, role);
}

QIcon symbolIcon(QStringView symbol, QColor ThemePalette::*role)
{
    return symbolIcon(symbol, [role] { return ::palette(ThemeManager::shared().current()).*role; });
}

QIcon symbolIcon(QStringView symbol, std::function<QColor()> colour)
{
    Ink ink;
    ink.colour = std::move(colour);
    return inked(symbolIcon(symbol), ink);
}

QIcon inkIcon(const QIcon& icon, const QWidget& on, QPalette::ColorRole role)
{
    Ink ink;
    ink.widget = const_cast<QWidget*>(&on);
    ink.bound = true;
    ink.widgetRole = role;
    return inked(icon, ink);
}

QIcon tintedIcon(const QIcon& icon, const QColor& color)
{
    Ink ink;
    ink.colour = [color] { return color; };
    return inked(icon, ink);
}

void showIcon(QLabel& label, const QIcon& icon, int pixels)
{
    auto* follower
        = static_cast<LabelIcon*>(label.findChild<QObject*>(QStringLiteral("labelIcon"), Qt::FindDirectChildrenOnly));
    if (!follower)
        follower = new LabelIcon(label);
    follower->show(icon, pixels);
}

void showSymbol(QLabel& label, QStringView symbol, int pixels, QPalette::ColorRole role)
{
    showIcon(label, symbolIcon(symbol, label, role), pixels);
}

} // namespace ui
