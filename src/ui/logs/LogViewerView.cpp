/*
 * Shows the log lines of a LogViewerModel with a text filter, level chips and buttons for the log
 * files themselves. The controls feed the model directly; its loaded and filterChanged signals
 * both end in updateState(), which picks the page, the count, the truncation note and the scroll
 * position. Showing the view triggers a reload. Colours come from the current theme's light or
 * dark scheme: applyColors() sets them on the inner surface and the chips, and the row delegate
 * looks them up as it paints.
 */
#include "ui/logs/LogViewerView.h"

#include "foundation/Log.h"
#include "foundation/RotatingFileLogSink.h"
#include "presentation/ThemeColors.h"
#include "presentation/ThemeManager.h"
#include "ui/common/FileReveal.h"
#include "ui/common/ThemePalette.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Reduces the current theme to its light or dark scheme, the only distinction the colours in this
// view make.
ColorScheme currentScheme()
{
    return colorScheme(ThemeManager::shared().current());
}

// The text roles of the neutral theme of the same appearance: they read at 4.5:1 on its
// ground, which the log's text ground matches (the system tints read at 3.3 to 4 on white).
QColor colorFor(LogViewerModel::LineKind kind, ColorScheme scheme)
{
    const ThemePalette& colors = palette(scheme == ColorScheme::light ? AppTheme::light : AppTheme::dark);
    switch (kind) {
    case LogViewerModel::LineKind::error: return colors.errorText;
    case LogViewerModel::LineKind::debug: return colors.secondaryText;
    case LogViewerModel::LineKind::info: return colors.activeText;
    case LogViewerModel::LineKind::plain: break;
    }
    // Plain lines, and any value outside the cases above, take the normal text colour.
    return SystemColors::text(scheme);
}

// Rows in their level colour; the text is never interpreted as markup.
class LineDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The colour is looked up each time a row's options are prepared and is not stored with the
    // row, so a repaint is enough after a theme change.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const auto kind = static_cast<LogViewerModel::LineKind>(index.data(LogViewerModel::LineKindRole).toInt());
        option->palette.setColor(QPalette::Text, colorFor(kind, currentScheme()));
    }
};

// Four colours go in, in this order: border at 40 percent opacity, unchecked lettering at 60
// percent, the checked fill, and the checked lettering. A single arg() call with all four replaces
// every marker in one pass, which is why %3 can appear twice.
QString chipStyle(const QColor& color, ColorScheme scheme)
{
    // A checked chip is filled with its colour and lettered in the ground of the log.
    return QStringLiteral("QToolButton { border-radius: 10px; padding: 2px 8px; font-weight: bold; "
                          "border: 1px solid %1; color: %2; background: transparent; }"
                          "QToolButton:checked { background: %3; color: %4; border-color: %3; }")
        .arg(ui::styleSheetColor(withOpacity(color, 0.4)), ui::styleSheetColor(withOpacity(color, 0.6)), color.name(),
            SystemColors::textBackground(scheme).name());
}

} // namespace

LogViewerView::LogViewerView(const QString& overridePath, QWidget* parent)
    : QWidget(parent)
    , m_model(new LogViewerModel(this))
    , m_surface(new QWidget(this))
{
    setWindowTitle(QStringLiteral("Logs"));
    // The whole screen stands on the text background, whatever the theme paints
    // around it; its colours are set on this inner widget so that a palette
    // given to the window from outside does not replace them.
    m_surface->setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_surface);
    m_model->setOverridePath(overridePath);

    auto* toolbar = new QHBoxLayout;
    // The widgets are created with the view as parent, but the layout installed on m_surface
    // further down takes them over; that is how they come to inherit the surface's palette.
    m_reveal = new QToolButton(this);
    m_reveal->setText(QStringLiteral("Show in File Manager"));
    m_reveal->setIcon(QIcon::fromTheme(QStringLiteral("document-open-folder")));
    m_reveal->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_copyPaths = new QToolButton(this);
    m_copyPaths->setObjectName(QStringLiteral("copyPathsButton"));
    m_copyPaths->setText(QStringLiteral("Copy File Paths"));
    m_copyPaths->setIcon(QIcon::fromTheme(QStringLiteral("edit-copy")));
    m_copyPaths->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_reload = new QToolButton(this);
    m_reload->setObjectName(QStringLiteral("reloadButton"));
    m_reload->setIcon(QIcon::fromTheme(QStringLiteral("view-refresh")));
    m_reload->setText(QStringLiteral("Reload"));
    m_reload->setToolTip(QStringLiteral("Reload"));
    toolbar->addStretch();
    toolbar->addWidget(m_reveal);
    toolbar->addWidget(m_copyPaths);
    toolbar->addWidget(m_reload);

    auto* search = new QHBoxLayout;
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("filterField"));
    m_filter->setPlaceholderText(QStringLiteral("Filter"));
    m_filter->setClearButtonEnabled(true);
    m_filter->addAction(QIcon::fromTheme(QStringLiteral("edit-find")), QLineEdit::LeadingPosition);
    search->addWidget(m_filter);

    auto* switches = new QHBoxLayout;
    auto* show = new QLabel(QStringLiteral("Show:"), this);
    // Disabled just for its looks: applyColors() gives the Disabled group the dimmed text colour.
    show->setEnabled(false);
    switches->addWidget(show);
    // The chip order is errors, info, debug. The connections below, chip() and the list of kinds
    // in applyColors() all go by these indexes, so they must change together.
    m_chips[0] = makeChip(QStringLiteral("Errors"));
    m_chips[1] = makeChip(QStringLiteral("Info"));
    m_chips[2] = makeChip(QStringLiteral("Debug"));
    for (QToolButton* chip : m_chips)
        switches->addWidget(chip);
    switches->addStretch();
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("countLabel"));
    ui::followTextColor(*m_count, &ThemePalette::secondaryText);
    switches->addWidget(m_count);

    m_truncated = new QLabel(this);
    m_truncated->setTextFormat(Qt::PlainText);
    m_truncated->setVisible(false);

    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("logLines"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new LineDelegate(m_list));
    m_list->setUniformItemSizes(true); // rows are laid out lazily
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setWordWrap(false);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Nine tenths of the system's fixed font: 10 points become 9.
    mono.setPointSizeF(mono.pointSizeF() * 0.9);
    m_list->setFont(mono);

    auto* empty = new QWidget(this);
    auto* emptyLayout = new QVBoxLayout(empty);
    auto* emptyIcon = new QLabel(empty);
    emptyIcon->setPixmap(QIcon::fromTheme(QStringLiteral("text-x-generic")).pixmap(48, 48));
    emptyIcon->setAlignment(Qt::AlignCenter);
    auto* emptyTitle = new QLabel(QStringLiteral("No Log Lines"), empty);
    QFont headline = emptyTitle->font();
    headline.setBold(true);
    emptyTitle->setFont(headline);
    emptyTitle->setAlignment(Qt::AlignCenter);
    auto* emptyText = new QLabel(
        QStringLiteral(
            "No content in the current log file yet.\nRestart the app or take an action to generate entries."),
        empty);
    emptyText->setAlignment(Qt::AlignCenter);
    ui::followTextColor(*emptyText, &ThemePalette::secondaryText);
    emptyLayout->addStretch();
    emptyLayout->addWidget(emptyIcon);
    emptyLayout->addWidget(emptyTitle);
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch();

    m_stack = new QStackedWidget(this);
    // The empty page must be added first: updateState() and showsEmptyState() rely on index 0
    // being that page and 1 being the list.
    m_stack->addWidget(empty);
    m_stack->addWidget(m_list);

    auto* layout = new QVBoxLayout(m_surface);
    layout->addLayout(toolbar);
    layout->addLayout(search);
    layout->addLayout(switches);
    layout->addWidget(m_truncated);
    layout->addWidget(m_stack, 1);

    connect(m_filter, &QLineEdit::textChanged, m_model, &LogViewerModel::setSearchText);
    // The chips are already checked at this point, so the model hears nothing until the first
    // click, and its own starting switches have to match.
    connect(m_chips[0], &QToolButton::toggled, m_model, &LogViewerModel::setShowError);
    connect(m_chips[1], &QToolButton::toggled, m_model, &LogViewerModel::setShowInfo);
    connect(m_chips[2], &QToolButton::toggled, m_model, &LogViewerModel::setShowDebug);
    connect(m_model, &LogViewerModel::loaded, this, &LogViewerView::updateState);
    connect(m_model, &LogViewerModel::filterChanged, this, &LogViewerView::updateState);
    connect(m_reload, &QToolButton::clicked, m_model, &LogViewerModel::refresh);
    // Both file buttons ask for the list at the moment of the click, so files that have come or
    // gone since the last update are accounted for.
    connect(m_reveal, &QToolButton::clicked, this, [this] { ui::revealInFileManager(this, sharedFiles()); });
    connect(m_copyPaths, &QToolButton::clicked, this,
        [] { QApplication::clipboard()->setText(sharedFiles().join(QLatin1Char('\n'))); });
    connect(&ThemeManager::shared(), &ThemeManager::changed, this, &LogViewerView::applyColors);
    // Neither signal has fired yet, so colours and state are set once by hand.
    applyColors();
    updateState();
}

QColor LogViewerView::rowColor(LogViewerModel::LineKind kind)
{
    return colorFor(kind, currentScheme());
}

// Runs at construction and on each theme change. It starts from the surface's present palette, so
// roles not named here keep their values, and children without colours of their own inherit the
// result.
void LogViewerView::applyColors()
{
    const ColorScheme scheme = currentScheme();
    const QColor ground = SystemColors::textBackground(scheme);
    const QColor text = SystemColors::text(scheme);
    QColor dimmed = text;
    dimmed.setAlphaF(0.55f);
    QPalette p = m_surface->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        // Active and Inactive get the same colours, so the log looks the same when its window
        // loses the focus.
        for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase})
            p.setColor(group, role, ground);
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text})
            p.setColor(group, role, text);
        p.setColor(group, QPalette::PlaceholderText, dimmed);
    }
    // Dimmed labels ("Show:", the count) are disabled ones.
    p.setColor(QPalette::Disabled, QPalette::Window, ground);
    p.setColor(QPalette::Disabled, QPalette::Base, ground);
    p.setColor(QPalette::Disabled, QPalette::WindowText, dimmed);
    p.setColor(QPalette::Disabled, QPalette::Text, dimmed);
    m_surface->setPalette(p);

    // In the order of m_chips, so that each chip takes the colour of the rows it switches.
    const LogViewerModel::LineKind kinds[]
        = {LogViewerModel::LineKind::error, LogViewerModel::LineKind::info, LogViewerModel::LineKind::debug};
    for (int i = 0; i < 3; ++i)
        m_chips[i]->setStyleSheet(chipStyle(colorFor(kinds[i], scheme), scheme));
    // The row colours come from the delegate, not from the palette set above, so the visible rows
    // are asked to paint again.
    m_list->viewport()->update();
}

QToolButton* LogViewerView::makeChip(const QString& title)
{
    auto* chip = new QToolButton(m_surface);
    chip->setText(title);
    chip->setCheckable(true);
    chip->setChecked(true);
    chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto updateIcon = [chip](bool on) {
        chip->setIcon(QIcon::fromTheme(on ? QStringLiteral("checkmark") : QStringLiteral("view-hidden")));
    };
    // The chip was checked before this connection exists, so the first icon has to be set
    // directly; after that each toggle swaps it.
    updateIcon(true);
    connect(chip, &QToolButton::toggled, chip, updateIcon);
    return chip;
}

QToolButton* LogViewerView::chip(LogLevel level) const
{
    switch (level) {
    case LogLevel::error: return m_chips[0];
    case LogLevel::info: return m_chips[1];
    case LogLevel::debug: return m_chips[2];
    }
    // Reached by a level that has no chip, so callers have to expect null.
    return nullptr;
}

// Without a file sink the list is empty, which updateState() turns into two disabled file buttons.
QStringList LogViewerView::sharedFiles()
{
    const auto sink = Log::fileSink();
    return sink ? sink->allLogFiles() : QStringList();
}

bool LogViewerView::showsEmptyState() const
{
    return m_stack->currentIndex() == 0;
}

void LogViewerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Set before the reload, since -1 makes the next updateState() with lines scroll to the end
    // even if their number is the same as when the view was last shown.
    m_lastCount = -1;
    m_model->refresh();
}

void LogViewerView::updateState()
{
    // Read before the page is switched, because the scroll decision below needs to know whether
    // the list has only just appeared.
    const bool wasEmpty = showsEmptyState();
    // Decided by the unfiltered lines: a filter that matches nothing leaves an empty list on
    // screen, not the "No Log Lines" page.
    m_stack->setCurrentIndex(m_model->rawLines().isEmpty() ? 0 : 1);
    m_count->setText(m_model->countText());
    const bool haveFiles = !sharedFiles().isEmpty();
    m_reveal->setEnabled(haveFiles);
    m_copyPaths->setEnabled(haveFiles);
    // The model gives the size of the whole file here only when it has one to report; otherwise
    // the note is hidden, so one from an earlier load does not linger.
    if (const auto whole = m_model->truncatedFrom()) {
        m_truncated->setText(
            QStringLiteral("Showing the last %1 of this %2 file.")
                .arg(QLocale().formattedDataSize(LogViewerModel::kMaxReadBytes), QLocale().formattedDataSize(*whole)));
        m_truncated->setVisible(true);
    } else {
        m_truncated->setVisible(false);
    }
    // Follow the end when the list appears and whenever the number of listed lines changes.
    const int count = m_model->filteredCount();
    // A reload that goes from 200 listed lines to 200 keeps the reader's place, while one that
    // goes to 201, or a filter that cuts them to 50, jumps to the end.
    if (!showsEmptyState() && (wasEmpty || m_lastCount < 0 || count != m_lastCount))
        m_list->scrollToBottom();
    m_lastCount = count;
}
