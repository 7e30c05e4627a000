/*
 * Builds the settings form, a searchable column of sections, and a stack on which further pages
 * are laid over it. Each section goes through add(), and from then on searching, refreshing and
 * returning from a page reach it through m_sections. A changed default or theme leads to
 * scheduleRefresh(), which gathers many changes into one pass over the sections. The stores and
 * the theme manager are not owned here and have to outlive the view.
 */
#include "ui/settings/AppSettingsView.h"

#include "foundation/DefaultsStore.h"
#include "presentation/AppSettingsStore.h"
#include "presentation/ThemeManager.h"
#include "profiles/EventProfile.h"
#include "settings/DestinationSettings.h"
#include "ui/common/Icons.h"
#include "ui/common/PlainLabel.h"
#include "ui/common/TextStyles.h"
#include "ui/logs/LogViewerView.h"
#include "ui/settings/BackupRestoreSection.h"
#include "ui/settings/DestinationSettingsSection.h"
#include "ui/settings/DiagnosticLogsSection.h"
#include "ui/settings/EventProfilesSection.h"
#include "ui/settings/GeneralSections.h"
#include "ui/shell/PlaceholderView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The search bar's rounded ground.
class SearchBar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // An alpha of 200 out of 255 leaves the fill about 78 percent opaque, so the form's ground
    // shows through a little. The corners outside the path are not painted at all.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        QColor fill = palette().color(QPalette::Base);
        fill.setAlpha(200);
        painter.fillPath(path, fill);
    }
};

} // namespace

// The controller is built from m_deps, since `dependencies` has been moved from by then; m_deps
// must therefore be declared before it.
AppSettingsView::AppSettingsView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent)
    , m_deps(std::move(dependencies))
    , m_destinations(new DestinationSettingsController(
          m_deps.registry, m_deps.uploadManager, m_deps.sftpQueueManager, m_deps.defaults, this))
    , m_stack(new QStackedWidget(this))
    , m_root(new QWidget(this))
{
    setObjectName(QStringLiteral("settings"));
    setMinimumWidth(480);
    auto* rootLayout = new QVBoxLayout(m_root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);
    rootLayout->addWidget(makeSearchBar());

    m_scroll = new QScrollArea(m_root);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_formBody = new QWidget(m_scroll);
    m_formBody->setObjectName(QStringLiteral("settingsForm"));
    auto* form = new QVBoxLayout(m_formBody);
    form->setContentsMargins(16, 4, 16, 16);
    form->setSpacing(0);
    m_scroll->setWidget(m_formBody);
    rootLayout->addWidget(m_scroll, 1);

    auto& deps = m_deps;
    // add() appends to the form, so the order of these calls is the order on the screen.
    add(new AboutSection(m_formBody));
    add(new AppearanceSection(deps.themes, m_formBody));
    add(new CameraSourceSection(deps.defaults, m_formBody));
    add(new CodeEntrySection(deps.defaults, m_formBody));
    add(new CaptureSettingsSection(deps.defaults, m_formBody));
    add(new VraxTemplateSettingsSection(deps.defaults, m_formBody));
    for (const DestinationKind kind : {DestinationKind::http, DestinationKind::sftp}) {
        auto* section = new DestinationSettingsSection(kind, *m_destinations, deps.defaults, m_formBody);
        connect(section, &DestinationSettingsSection::configureRequested, this, [this] {
            // The page is made anew for each request, because popToForm() deletes it on the way
            // back. Without a factory a placeholder takes its place.
            QWidget* page = m_deps.sftpSettingsPage
                ? m_deps.sftpSettingsPage()
                : new PlaceholderView(QStringLiteral("SFTP Settings"), QStringLiteral("The SFTP settings come here."));
            push(page, QStringLiteral("SFTP Settings"));
        });
        add(section);
    }
    auto* logs = new DiagnosticLogsSection(deps.defaults, deps.reveal, m_formBody);
    // The viewer is made without a parent; push() gives it one and so takes care of its deletion.
    connect(logs, &DiagnosticLogsSection::viewLogsRequested, this,
        [this] { push(new LogViewerView(), QStringLiteral("Logs")); });
    add(logs);
    add(new EventProfilesSection(deps.eventProfiles ? *deps.eventProfiles : EventProfileStore::shared(), deps.store,
        deps.themes, {}, m_formBody));
    add(new BackupRestoreSection(deps.store, deps.exportFolder, deps.reveal, m_formBody));
    // The stretch has to come after the last section: it takes up the spare height below, and a
    // section added later would land under it.
    form->addStretch(1);

    m_stack->addWidget(m_root);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    // An import or reset replaces every setting: the queues take theirs at once,
    // and every section shows the new values.
    connect(&m_deps.store, &AppSettingsStore::settingsReplaced, this,
        [this] { m_destinations->takeSettings(m_deps.store.current()); });
    connect(&m_deps.defaults, &DefaultsStore::valueChanged, this, &AppSettingsView::scheduleRefresh);
    connect(&m_deps.themes, &ThemeManager::changed, this, &AppSettingsView::applyFormTheme);
    // These two come last because they use the search bar's widgets and the sections registered
    // above.
    applyFormTheme();
    applySearch();
}

AppSettingsView::~AppSettingsView()
{
    // Closing the window hides the pages, and the SFTP page saves on hide,
    // which changes the settings: this view is half gone by then and must
    // not answer.
    disconnect(&m_deps.defaults, nullptr, this, nullptr);
    // ~QWidget() deletes the child pages before ~QObject() drops the connections, so the automatic
    // disconnect would come too late for all three senders.
    disconnect(&m_deps.store, nullptr, this, nullptr);
    disconnect(&m_deps.themes, nullptr, this, nullptr);
}

QWidget* AppSettingsView::makeSearchBar()
{
    auto* bar = new SearchBar(m_root);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);
    // The glass and the clear button get no picture here: applyFormTheme() supplies both, as their
    // tint depends on the theme.
    m_glass = new QLabel(bar);
    layout->addWidget(m_glass);
    m_search = new QLineEdit(bar);
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setPlaceholderText(QStringLiteral("Search Settings"));
    m_search->setAccessibleName(QStringLiteral("Search Settings"));
    m_search->setFrame(false);
    layout->addWidget(m_search, 1);
    m_clear = new QToolButton(bar);
    m_clear->setObjectName(QStringLiteral("clearSearch"));
    m_clear->setAutoRaise(true);
    m_clear->setVisible(false);
    layout->addWidget(m_clear);
    connect(m_search, &QLineEdit::textChanged, this, [this] { applySearch(); });
    // Clearing emits textChanged, which runs the search again and hides this button. The focus
    // then goes back to the field, so typing can go on.
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_search->clear();
        m_search->setFocus(Qt::OtherFocusReason);
    });

    // The margins belong to a widget around the bar, as the bar paints its whole rectangle and
    // would otherwise reach the edges.
    auto* outer = new QWidget(m_root);
    auto* outerLayout = new QVBoxLayout(outer);
    outerLayout->setContentsMargins(16, 8, 16, 4);
    outerLayout->addWidget(bar);
    return outer;
}

// The cast relies on the vertical layout the constructor gave the form body. Search and refresh go
// through m_sections, so a section put straight into the layout would miss both.
void AppSettingsView::add(SettingsFormSection* section)
{
    static_cast<QVBoxLayout*>(m_formBody->layout())->addWidget(section);
    m_sections.emplace(section->spec().id, section);
}

// applySearch() is not called here because setText() triggers it through textChanged, provided the
// text differs.
void AppSettingsView::setSearchText(const QString& text)
{
    m_search->setText(text);
}

// An empty query is no special case: it hides the clear button and is handed to the sections like
// any other text.
void AppSettingsView::applySearch()
{
    const QString query = m_search->text();
    m_clear->setVisible(!query.isEmpty());
    for (auto& [id, section] : m_sections)
        section->applySearch(query);
}

// If 40 values change in one go, the first call sets the flag and starts the timer, the other 39
// return at once, and the sections are refreshed a single time.
void AppSettingsView::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    // With `this` as context the call is dropped if the view is destroyed before the event loop
    // gets to it.
    QTimer::singleShot(0, this, [this] {
        // The flag is lowered before the loop, so a change made during a section's refresh()
        // schedules another pass and is not lost.
        m_refreshPending = false;
        for (auto& [id, section] : m_sections)
            section->refresh();
    });
}

void AppSettingsView::applyFormTheme()
{
    // The brand theme paints its own colour behind the sections; the others keep the window's.
    const AppTheme theme = m_deps.themes.current();
    const bool custom = paintsCustomFormBackground(theme);
    // A fresh palette sets no colours of its own, so under the other themes the body inherits its
    // colours again and a brand colour set earlier disappears.
    QPalette pal;
    if (custom)
        pal.setColor(QPalette::Window, ::palette(theme).background);
    m_formBody->setPalette(pal);
    m_formBody->setAutoFillBackground(custom);
    m_formBody->update();
    // The leading colons pick the theme's function; without them the name would find
    // QWidget::palette().
    const QColor secondary = ::palette(theme).secondaryText;
    m_glass->setPixmap(ui::tintedIcon(ui::symbolIcon(u"magnifyingglass"), secondary).pixmap(16, 16));
    m_clear->setIcon(ui::tintedIcon(ui::symbolIcon(u"xmark.circle.fill"), secondary));
    // The constructor comes through here too, so the sections also get a refresh from the event
    // loop once the view has been built.
    scheduleRefresh();
}

// Takes over the page, which must not be null: it becomes a child of a holder with a title bar,
// and is deleted together with that holder.
void AppSettingsView::push(QWidget* page, const QString& title)
{
    auto* holder = new QWidget(m_stack);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 8, 6);
    auto* back = new QPushButton(QStringLiteral("‹ Settings"), holder);
    back->setObjectName(QStringLiteral("back"));
    back->setFlat(true);
    bar->addWidget(back);
    QLabel* heading = ui::plainLabel(title, holder);
    heading->setFont(ui::textStyleFont(font(), ui::TextStyle::headline));
    bar->addStretch(1);
    bar->addWidget(heading);
    bar->addStretch(1);
    layout->addLayout(bar);
    page->setParent(holder);
    layout->addWidget(page, 1);
    m_stack->addWidget(holder);
    m_stack->setCurrentWidget(holder);
    // Back leads to the form from any depth, not to the page below.
    connect(back, &QPushButton::clicked, this, &AppSettingsView::popToForm);
}

void AppSettingsView::popToForm()
{
    // The form was added first and has index 0, so it is the one that remains. With two pages open
    // the count is 3: the widgets at 2 and then 1 are removed, and the loop stops at a count of 1.
    while (m_stack->count() > 1) {
        QWidget* page = m_stack->widget(m_stack->count() - 1);
        m_stack->removeWidget(page);
        // The back button whose click led here sits inside this widget, so it may only be deleted
        // after the click has been handled.
        page->deleteLater();
    }
    m_stack->setCurrentWidget(m_root);
    // A page may have changed what the form shows (the SFTP settings, the log files).
    for (auto& [id, section] : m_sections)
        section->refresh();
}

// With a page open this is the holder push() made around it, not the page itself; otherwise it is
// the form's root.
QWidget* AppSettingsView::currentPage() const
{
    return m_stack->currentWidget();
}
