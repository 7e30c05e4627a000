/*
 * Runs the Beta tab as a stack of pages above a list of tools. The list is built from a static
 * table; each row stores a Row value, and activate turns that value into a new page or a call to
 * one of the destinations passed in. push and pop keep m_stack and m_titles equally long, with the
 * list and its title at index 0, and updateBar reads both to label the bar. Code that adds or
 * removes a page has to go through these two, or the titles no longer match the pages.
 */
#include "ui/beta/BetaTabView.h"

#include "presentation/ThemeManager.h"
#include "ui/beta/BackgroundRemovalToolView.h"
#include "ui/beta/BonjourTestbenchView.h"
#include "ui/beta/DataOnlyUploadSampleView.h"
#include "ui/beta/JobPreviewView.h"
#include "ui/beta/MacCameraBrowserView.h"
#include "ui/beta/MacCameraLiveView.h"
#include "ui/beta/SavedJobsView.h"
#include "ui/beta/TemplateLoaderView.h"
#include "ui/beta/VraxBrowserView.h"
#include "ui/beta/VraxBundlerView.h"
#include "ui/beta/VraxTemplateBrowserView.h"
#include "ui/common/Icons.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ThemePalette.h"
#include "ui/editors/VraxLayerEditorBetaWrapper.h"
#include "ui/editors/VraxSimpleLayerEditorBetaWrapper.h"
#include "ui/shell/PlaceholderView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The item data role under which a row keeps its Row value as an int; open and activate read it
// back.
constexpr int kRowRole = Qt::UserRole + 1;

enum class Row {
    // Stays first, with the value 0: an item without stored data reads as 0, so it counts as inert
    // and not as some tool.
    inert,
    ptpCamera,
    phones,
    cameraBrowser,
    backgroundRemoval,
    dataOnlyUpload,
    templateBrowser,
    canvasBrowser,
    packageBrowser,
    templateLoader,
    savedJobs,
    bundler,
    layerEditor,
    simpleEditor,
    notBuilt,
    sftp,
    bonjourTestbench,
};

// A null symbol on an inert row marks it as an explanatory note, which gets smaller text and no
// icon. An inert row with a symbol is shown as a disabled tool.
struct RowSpec {
    const char* title;
    const char16_t* symbol;
    Row row;
};

struct SectionSpec {
    const char* header;
    std::vector<RowSpec> rows;
};

// The table is built on the first call and then reused. Its order is the order on screen, and its
// texts go through tr only when the list items are made.
const std::vector<SectionSpec>& sections()
{
    static const std::vector<SectionSpec> list{
        {"Camera Connections",
            {{"PTP Camera (Canon USB)", u"camera.fill", Row::ptpCamera},
                {"iOS / iPad Browser", u"iphone.gen3", Row::phones}, {"Camera Browser", u"video", Row::cameraBrowser}}},
        {"Tethra SDK",
            {{"Test Tethra Camera", u"camera.on.rectangle", Row::inert},
                {"Not available on Linux — the Tethra SDK runs only on iOS", nullptr, Row::inert}}},
        {"Tools", {{"Background Removal", u"person.fill.viewfinder", Row::backgroundRemoval}}},
        {"Samples", {{"Data-Only Upload", u"doc.text.fill", Row::dataOnlyUpload}}},
        {"Templates",
            {{"Load Template", u"square.on.square", Row::templateLoader},
                {"Saved Jobs", u"doc.text.magnifyingglass", Row::savedJobs}}},
        {"VRAX",
            {{"Browse VRAX Templates", u"square.stack.3d.up", Row::templateBrowser},
                {"Template Layer Editor (read-only)", u"rectangle.dashed.and.paperclip", Row::layerEditor},
                {"Simple Image-Slot Editor", u"hand.draw", Row::simpleEditor},
                {"Browse VRAX Canvases", u"rectangle.stack", Row::canvasBrowser},
                {"Browse VRAX Packages", u"shippingbox.and.arrow.backward", Row::packageBrowser},
                {"Bundle VRAX Resources", u"shippingbox", Row::bundler}}},
        {"SFTP", {{"SFTP Settings & Test", u"externaldrive.connected.to.line.below", Row::sftp}}},
        {"Bonjour", {{"Bonjour Testbench", u"antenna.radiowaves.left.and.right", Row::bonjourTestbench}}},
    };
    return list;
}

} // namespace

// Members are initialised in the order the header declares them. m_bar and m_stack must stay ahead
// of the widgets that take them as parent.
BetaTabView::BetaTabView(Destinations destinations, QWidget* parent)
    : QWidget(parent)
    , m_destinations(std::move(destinations))
    , m_bar(new QWidget(this))
    , m_back(new QToolButton(m_bar))
    , m_title(new QLabel(m_bar))
    , m_stack(new QStackedWidget(this))
    , m_list(new QTreeWidget(m_stack))
{
    m_back->setObjectName(QStringLiteral("backButton"));
    m_list->setObjectName(QStringLiteral("list"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QHBoxLayout(m_bar);
    m_back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_back->setAutoRaise(true);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    m_title->setFont(titleFont);
    m_title->setTextFormat(Qt::PlainText);
    bar->addWidget(m_back);
    bar->addWidget(m_title, 1);
    layout->addWidget(m_bar);
    layout->addWidget(m_stack, 1);
    connect(m_back, &QToolButton::clicked, this, [this] { pop(); });

    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    // The user cannot fold a section. Each header is expanded from code below, so its rows stay in
    // view.
    m_list->setItemsExpandable(false);
    m_list->setIconSize(QSize(20, 20));
    // The tools on the tab's own ground, as the other tabs' forms are, their sections headed
    // in the secondary text colour; the rows' symbols in the rows' ink.
    m_list->setFrameShape(QFrame::NoFrame);
    const auto ground = [](AppTheme theme) { return ::palette(theme).background; };
    ui::followTheme(*m_list, QPalette::Base, ground);
    ui::followTheme(*m_list, QPalette::AlternateBase, ground);
    for (const SectionSpec& section : sections()) {
        auto* header = new QTreeWidgetItem(m_list, {tr(section.header)});
        // Enabled but not selectable: a header keeps its normal look and cannot become the
        // selected row.
        header->setFlags(Qt::ItemIsEnabled);
        QFont font = ui::textStyleFont(m_list->font(), ui::TextStyle::caption);
        font.setBold(true);
        header->setFont(0, font);
        // Adds 14 pixels to the height of the header's font to set the sections apart; a font 16
        // pixels high gives a header of 30.
        header->setSizeHint(0, QSize(0, QFontMetrics(font).height() + 14));
        for (const RowSpec& spec : section.rows) {
            auto* row = new QTreeWidgetItem(header, {tr(spec.title)});
            row->setData(0, kRowRole, int(spec.row));
            if (spec.symbol)
                row->setIcon(0, ui::symbolIcon(QString::fromUtf16(spec.symbol), *m_list));
            if (spec.row == Row::inert) {
                // Shown, never reacts: the SDK exists only on other systems. The tool is dimmed as
                // a control that cannot be used; the note saying why is text to read, in full colour.
                row->setFlags(spec.symbol ? Qt::NoItemFlags : Qt::ItemIsEnabled);
                if (!spec.symbol) {
                    QFont note = row->font(0);
                    note.setPointSizeF(note.pointSizeF() * 0.85);
                    row->setFont(0, note);
                }
            }
        }
        header->setExpanded(true);
    }
    // A colour set on an item is fixed and does not follow the palette, so the headers are tinted
    // once now and again at each theme change.
    const auto tintHeaders = [this] {
        const QColor ink = ::palette(ThemeManager::shared().current()).secondaryText;
        for (int i = 0; i < m_list->topLevelItemCount(); ++i)
            m_list->topLevelItem(i)->setForeground(0, ink);
    };
    tintHeaders();
    connect(&ThemeManager::shared(), &ThemeManager::changed, this, tintHeaders);
    connect(m_list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { activate(item); });
    connect(m_list, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { activate(item); });
    // Being a child of the stack does not make the list a page of it. It has to be added here,
    // before any push, to get index 0.
    m_stack->addWidget(m_list);
    m_back->setIcon(ui::symbolIcon(u"chevron.left", *m_back));
    updateBar();
}

QStringList BetaTabView::rowTitles() const
{
    QStringList out;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* header = m_list->topLevelItem(i);
        for (int j = 0; j < header->childCount(); ++j)
            out << header->text(0) + QLatin1Char('/') + header->child(j)->text(0);
    }
    return out;
}

// Compares with the row's shown text, not the title of the page it opens, and takes the first
// match. Headers are skipped: "Templates" finds nothing, though a section has that name. True
// means a row was activated; if its destination is not set, no page appears.
bool BetaTabView::open(const QString& title)
{
    for (QTreeWidgetItemIterator it(m_list); *it; ++it) {
        if ((*it)->parent() && (*it)->text(0) == title) {
            if (Row((*it)->data(0, kRowRole).toInt()) == Row::inert)
                return false;
            activate(*it);
            return true;
        }
    }
    return false;
}

// Makes a new page on each call, so a tool opened again starts afresh. Headers have no parent item
// and are ignored. The pages are created without a parent, because push hands them to the stack.
void BetaTabView::activate(QTreeWidgetItem* item)
{
    if (!item || !item->parent())
        return;
    const QString title = item->text(0);
    switch (Row(item->data(0, kRowRole).toInt())) {
    case Row::inert: return;
    // Calls out without pushing anything, so the list stays on top. The other two destinations
    // return a page to push.
    case Row::ptpCamera:
        if (m_destinations.ptpCamera)
            m_destinations.ptpCamera();
        return;
    case Row::phones:
        if (m_destinations.phones)
            push(m_destinations.phones(), title);
        return;
    case Row::sftp:
        if (m_destinations.sftp)
            push(m_destinations.sftp(), title);
        return;
    case Row::cameraBrowser: {
        auto* browser = new MacCameraBrowserView;
        // The browser stays in the stack beneath the live view, so going back returns to it. The
        // signal gives the id first and the live view is given the name first; both are strings,
        // so the compiler would not notice a swap.
        connect(browser, &MacCameraBrowserView::deviceChosen, this,
            [this](const QString& id, const QString& name) { push(new MacCameraLiveView(name, id), name); });
        push(browser, tr("Devices"));
        return;
    }
    case Row::backgroundRemoval: push(new BackgroundRemovalToolView, tr("Background Removal")); return;
    case Row::dataOnlyUpload: push(new DataOnlyUploadSampleView, tr("Data-Only Upload")); return;
    case Row::templateBrowser: push(new VraxTemplateBrowserView, tr("VRAX Templates")); return;
    case Row::canvasBrowser: push(new VraxCanvasBrowserView, tr("VRAX Canvases")); return;
    case Row::packageBrowser: push(new VraxPackageBrowserView, tr("VRAX Packages")); return;
    case Row::templateLoader: push(new TemplateLoaderView, tr("Templates")); return;
    case Row::savedJobs: {
        auto* jobs = new SavedJobsView;
        connect(jobs, &SavedJobsView::jobChosen, this, [this](const CompositeJob& job) {
            auto* preview = new JobPreviewView(job);
            // Later title changes are matched to this preview by its pointer, so the right entry
            // changes even if another page lies above it. The title at the time of opening is
            // passed to push below.
            connect(preview, &JobPreviewView::titleChanged, this,
                [this, preview](const QString& shown) { setTitle(preview, shown); });
            push(preview, preview->title());
        });
        push(jobs, tr("Saved Jobs"));
        return;
    }
    case Row::bonjourTestbench: push(new BonjourTestbenchView, tr("Bonjour Testbench")); return;
    case Row::bundler: push(new VraxBundlerView, tr("Bundle VRAX Resources")); return;
    case Row::layerEditor: push(new VraxLayerEditorBetaWrapper, tr("Template Layer Editor")); return;
    case Row::simpleEditor: push(new VraxSimpleLayerEditorBetaWrapper, tr("Simple Image-Slot Editor")); return;
    case Row::notBuilt: push(new PlaceholderView(title, tr("This tool is not part of this build yet.")), title); return;
    }
}

// The stack becomes the page's owner. A null page, which a destination may return, is ignored
// before a title is added, so titles and pages stay paired.
void BetaTabView::push(QWidget* page, const QString& title)
{
    if (!page)
        return;
    m_titles << title;
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
    updateBar();
}

// Takes the last page, which is the one on top, and never the list. The page is deleted before
// this returns, so pop must not be called from code still running inside that page.
bool BetaTabView::pop()
{
    if (m_stack->count() <= 1)
        return false;
    QWidget* page = m_stack->widget(m_stack->count() - 1);
    // Only takes the page out of the stack without deleting it, hence the delete further down.
    m_stack->removeWidget(page);
    m_titles.removeLast();
    m_stack->setCurrentIndex(m_stack->count() - 1);
    // At once: a page holding a camera must let it go now, not at the next event loop turn.
    delete page;
    updateBar();
    return true;
}

void BetaTabView::setTitle(QWidget* page, const QString& title)
{
    // Stack index and title index are the same: with the list, Saved Jobs and a preview open, the
    // preview is 2 in both. A page not in the stack gives -1 and is ignored, as is the list at 0,
    // whose title is fixed.
    const int index = m_stack->indexOf(page);
    if (index < 1 || index >= m_titles.size())
        return;
    m_titles[index] = title;
    updateBar();
}

QWidget* BetaTabView::currentPage() const
{
    return m_stack->count() > 1 ? m_stack->currentWidget() : nullptr;
}

// The list is not counted: list, camera browser and live view make a depth of 2.
int BetaTabView::depth() const
{
    return m_stack->count() - 1;
}

// Must run after both the stack and the titles have changed, since it takes the count from one and
// the texts from the other.
void BetaTabView::updateBar()
{
    const bool nested = m_stack->count() > 1;
    m_back->setVisible(nested);
    // The back button names the page underneath. With the titles "Beta", "Saved Jobs" and a job's
    // own, it reads "Saved Jobs". The second-to-last title exists only when a page lies above the
    // list, hence the check.
    if (nested)
        m_back->setText(m_titles[m_titles.size() - 2]);
    m_title->setText(m_titles.last());
}
