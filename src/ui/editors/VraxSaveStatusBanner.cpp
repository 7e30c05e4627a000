/*
 * Shows the outcome of the last write as an icon, a title and a detail cut to the room at hand.
 * setStatus keeps the whole status, and both it and a resize go through layoutDetail, so the
 * detail is recut from the full text and not from what was already shortened. A widened banner
 * therefore shows more again. The Dismiss button only emits dismissed(); hiding the banner or
 * dropping the status is left to whoever listens.
 */
#include "ui/editors/VraxSaveStatusBanner.h"

#include "presentation/ThemeManager.h"
#include "ui/common/Icons.h"
#include "ui/common/TextStyles.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

constexpr int kIconSide = 18;
constexpr int kFailedLines = 2;

/// At most `lines` lines of `text` wrapped into `width`, the last one cut at the end.
QString wrapped(const QString& text, const QFont& font, int width, int lines)
{
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks inside a word when the word alone is wider than the line, as a long path can be.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList out;
    layout.beginLayout();
    for (int n = 0; n < lines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The line has no extent until it gets a width, so this comes before textStart() and
        // textLength() are used.
        line.setLineWidth(width);
        const bool last = n == lines - 1;
        // The last line takes the whole rest of the text, not just its own stretch, so that
        // elidedText sees the overflow and adds the ellipsis. With lines = 2, n = 0 takes
        // textLength() characters and n = 1 takes everything after them.
        const QString part = text.mid(line.textStart(), last ? -1 : line.textLength());
        QString shown = last ? metrics.elidedText(part.simplified(), Qt::ElideRight, width) : part.trimmed();
        out << shown;
    }
    layout.endLayout();
    return out.join(u'\n');
}

} // namespace

VraxSaveStatusBanner::VraxSaveStatusBanner(QWidget* parent)
    : QWidget(parent)
    , m_icon(new QLabel(this))
    , m_title(new QLabel(this))
    , m_detail(new QLabel(this))
    , m_dismiss(new QPushButton(tr("Dismiss"), this))
{
    m_icon->setObjectName(QStringLiteral("iconLabel"));
    setObjectName(QStringLiteral("saveStatusBanner"));
    m_title->setObjectName(QStringLiteral("saveStatusTitle"));
    m_detail->setObjectName(QStringLiteral("saveStatusDetail"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);
    m_icon->setFixedSize(kIconSide, kIconSide);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    QFont title = ui::textStyleFont(font(), ui::TextStyle::caption);
    title.setBold(true);
    m_title->setFont(title);
    QFont detail = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    detail.setPointSizeF(ui::textStyleFont(font(), ui::TextStyle::caption2).pointSizeF());
    m_detail->setFont(detail);
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setForegroundRole(QPalette::PlaceholderText);
    m_detail->setMinimumWidth(1);
    // Ignored keeps the text's own length out of the layout: a long message is cut to the label
    // instead of widening the banner.
    m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(m_title);
    column->addWidget(m_detail);
    row->addLayout(column, 1);
    row->addSpacing(4);

    m_dismiss->setObjectName(QStringLiteral("dismissButton"));
    QFont mini = m_dismiss->font();
    mini.setPointSizeF(ui::textStyleFont(font(), ui::TextStyle::caption2).pointSizeF());
    m_dismiss->setFont(mini);
    row->addWidget(m_dismiss, 0, Qt::AlignVCenter);
    connect(m_dismiss, &QPushButton::clicked, this, &VraxSaveStatusBanner::dismissed);
    setAttribute(Qt::WA_StyledBackground, false);
}

void VraxSaveStatusBanner::setStatus(const SaveStatus& status)
{
    m_status = status;
    const bool ok = status.isOk();
    const QIcon icon = ok ? ui::symbolIcon(u"checkmark.circle.fill", &ThemePalette::successText)
                          : ui::symbolIcon(u"exclamationmark.triangle.fill", &ThemePalette::warningText);
    ui::showIcon(*m_icon, icon, kIconSide);
    m_title->setText(ok ? tr("Saved") : tr("Save failed"));
    layoutDetail();
}

QString VraxSaveStatusBanner::shownDetail() const
{
    return m_detail->text();
}

void VraxSaveStatusBanner::layoutDetail()
{
    const int width = std::max(1, m_detail->width());
    // On success the text is taken as a path and only its last part is shown: "/a/b/card.txt"
    // gives "card.txt".
    const QString& text = m_status.text();
    if (m_status.isOk())
        m_detail->setText(
            QFontMetrics(m_detail->font()).elidedText(QFileInfo(text).fileName(), Qt::ElideMiddle, width));
    else
        m_detail->setText(wrapped(text, m_detail->font(), width, kFailedLines));
}

void VraxSaveStatusBanner::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The layout has already resized m_detail when this handler runs, so its width is the new one.
    layoutDetail();
}

void VraxSaveStatusBanner::paintEvent(QPaintEvent*)
{
    // A thin material: the window colour, slightly see-through.
    QPainter painter(this);
    QColor fill = palette().color(QPalette::Window).darker(104);
    fill.setAlphaF(0.92);
    painter.fillRect(rect(), fill);
}
