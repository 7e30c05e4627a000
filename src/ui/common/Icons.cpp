#include "ui/common/Icons.h"

#include "foundation/Log.h"
#include "presentation/SymbolIcons.h"

#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QSet>

namespace {

// Recolours the source icon on demand, so it stays sharp at every size and ratio.
class TintedIconEngine final : public QIconEngine {
public:
    TintedIconEngine(QIcon source, QColor color)
        : m_source(std::move(source))
        , m_color(color)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, tinted(rect.size(), ratio, mode, state));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return tinted(size, 1.0, mode, state);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return tinted(size, scale, mode, state);
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return m_source.actualSize(size, mode, state);
    }

    QIconEngine* clone() const override { return new TintedIconEngine(m_source, m_color); }
    bool isNull() override { return m_source.isNull(); }

private:
    QPixmap tinted(const QSize& size, qreal ratio, QIcon::Mode mode, QIcon::State state) const
    {
        QPixmap pixmap = m_source.pixmap(size, ratio, QIcon::Normal, state);
        if (pixmap.isNull())
            return pixmap;
        QColor color = m_color;
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.35f);
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(QPointF(), pixmap.deviceIndependentSize()), color);
        return pixmap;
    }

    QIcon m_source;
    QColor m_color;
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
    const QString fallback = SymbolIcons::fallbackResource(symbol);
    return QIcon::fromTheme(*themeName, QFile::exists(fallback) ? QIcon(fallback) : QIcon());
}

QIcon tintedIcon(const QIcon& icon, const QColor& color)
{
    if (icon.isNull())
        return {};
    return QIcon(new TintedIconEngine(icon, color));
}

} // namespace ui
