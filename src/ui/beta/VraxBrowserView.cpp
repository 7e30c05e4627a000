/*
 * Browses one folder of canvas or package files: a header with path, count and reload button, and
 * below it a stack that shows an error, an empty state, the items or a blank page. VraxFileBrowser
 * holds the files, the selection and what is expanded; the widgets send user actions to it and
 * redraw from its signals. Its changed signal runs refresh(), which picks the page and, when there
 * are items, refills the picker and rebuilds the details. Raw text and expansion have signals of
 * their own, so they update without a rebuild.
 */
#include "ui/beta/VraxBrowserView.h"

#include "presentation/ThemeColors.h"
#include "presentation/ThemeManager.h"
#include "ui/beta/VraxBrowserWidgets.h"
#include "ui/common/Divider.h"
#include "ui/common/Icons.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ThemePalette.h"
#include "ui/folders/FolderWidgets.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using namespace ui::vrax;

constexpr int kRawMaxHeight = 360;

// The wording that differs between the two kinds of browser. Captions are plain literals
// translated when used; symbol names are UTF-16 so that QString::fromUtf16() can take them.
struct KindTexts {
    const char* caption;
    const char* emptyTitle;
    const char16_t* emptySymbol;
    const char* errorTitle;
    const char* pickerCaption;
    const char* pickerTitle;
    const char* noSelection;
    const char16_t* noSelectionSymbol;
};

// Returns a reference to a static table, so callers may hold it. A kind other than canvas gets the
// package texts.
const KindTexts& textsOf(VraxBrowserKind kind)
{
    static const KindTexts canvas{"Outputs folder", "No canvases found", u"rectangle.stack.badge.minus",
        "Could not load canvases", "Canvas:", "Canvas", "No canvas selected", u"rectangle.dashed"};
    static const KindTexts package{"Packages folder", "No packages found", u"shippingbox", "Could not load packages",
        "Package:", "Package", "No package selected", u"shippingbox"};
    return kind == VraxBrowserKind::canvas ? canvas : package;
}

// Lets the free functions here translate in the view's context, as its members do.
QString tr(const char* text)
{
    return VraxBrowserView::tr(text);
}

/// A titled box whose rows stack at the leading edge `spacing` apart.
QGroupBox* groupBox(const QString& title, int spacing, QWidget* parent, QVBoxLayout** rows)
{
    // The box goes back to the caller for its layout, and the inner layout goes out through `rows`
    // for filling.
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(spacing);
    *rows = layout;
    return box;
}

QLabel* noneLabel(QWidget* parent)
{
    QLabel* none = textLabel(tr("(none)"), parent);
    setSecondary(none);
    return none;
}

QLabel* heading(const QString& text, QWidget* parent)
{
    // The font derives from the parent's, so the heading follows the text size around it.
    QLabel* label = textLabel(text, parent);
    QFont font = ui::textStyleFont(parent->font(), ui::TextStyle::subheadline);
    font.setBold(true);
    label->setFont(font);
    return label;
}

void addRows(QVBoxLayout* layout, const std::vector<VraxDetailRow>& rows, QWidget* parent)
{
    for (const VraxDetailRow& row : rows)
        layout->addWidget(detailRow(row, parent));
}

/// A template row each, or "(none)".
void addTemplates(QVBoxLayout* layout, const std::vector<VraxCanvasTemplate>& templates, QWidget* parent)
{
    if (templates.empty())
        layout->addWidget(noneLabel(parent));
    for (const VraxCanvasTemplate& entry : templates)
        layout->addWidget(templateRow(entry, parent));
}

/// A destination card each, or "(none)".
void addDestinations(QVBoxLayout* layout, const std::vector<VraxCanvasDestination>& destinations,
    VraxBrowserKind browser, QWidget* parent)
{
    if (destinations.empty())
        layout->addWidget(noneLabel(parent));
    // The browser kind is passed along because the card's content is made for the page it appears
    // on.
    for (const VraxCanvasDestination& destination : destinations)
        layout->addWidget(new DestinationCard(VraxBrowserDetail::destinationCard(destination, browser), parent));
}

/// The sections of one file, 16 apart.
QVBoxLayout* sectionStack(QWidget* sections)
{
    auto* layout = new QVBoxLayout(sections);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    return layout;
}

} // namespace

// The browser is a member and also a child of this widget. Members are destroyed before the
// QWidget base, so it has left the child list by the time the base deletes its children.
VraxBrowserView::VraxBrowserView(VraxBrowserKind kind, QWidget* parent)
    : QWidget(parent)
    , m_browser(kind, this)
{
    m_browser.setObjectName(QStringLiteral("fileBrowser"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    buildHeader(page);
    page->addWidget(ui::divider(this));

    const KindTexts& t = textsOf(kind);
    m_states = new QStackedWidget(this);
    // The pages go in as error, empty, items, loading. State values are cast to stack indices and
    // back, so this order and the enum must change together.
    m_states->addWidget(buildError());
    m_empty = new ui::FolderEmptyState(QString::fromUtf16(t.emptySymbol), tr(t.emptyTitle),
        tr("Looked in %1. Folder may be empty or missing.").arg(m_browser.folder()), m_states);
    m_empty->setObjectName(QStringLiteral("emptyState"));
    m_states->addWidget(m_empty);
    m_states->addWidget(buildItems());
    m_states->addWidget(new QWidget(m_states)); // until the first reload is through
    page->addWidget(m_states, 1);

    connect(&m_browser, &VraxFileBrowser::changed, this, &VraxBrowserView::refresh);
    connect(&m_browser, &VraxFileBrowser::rawXMLChanged, this, &VraxBrowserView::updateRaw);
    connect(&m_browser, &VraxFileBrowser::expansionChanged, this, &VraxBrowserView::updateExpansion);
    // Comes last because it writes to labels, picker and stack, which must all exist by now.
    refresh();
}

// Path and counter are kept as members because refresh() rewrites them; the caption stays as set
// here.
void VraxBrowserView::buildHeader(QVBoxLayout* page)
{
    const KindTexts& t = textsOf(m_browser.kind());
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    m_caption = textLabel(tr(t.caption), header);
    QFont caption = captionFont(font(), false);
    caption.setBold(true);
    m_caption->setFont(caption);
    setSecondary(m_caption);
    m_path = textLabel(m_browser.folder(), header, true);
    m_path->setObjectName(QStringLiteral("pathLine"));
    m_path->setFont(captionFont(font(), true));
    setTertiary(m_path);
    m_counter = textLabel(QString(), header);
    m_counter->setObjectName(QStringLiteral("counter"));
    m_counter->setFont(captionFont(font(), false));
    setSecondary(m_counter);
    lines->addWidget(m_caption);
    lines->addWidget(m_path);
    lines->addWidget(m_counter);
    row->addLayout(lines, 1);
    // The page's toolbar: the Beta tab's bar holds only the title and the way back.
    m_reload = ui::withSymbol(new QPushButton(tr("Reload"), header), u"arrow.clockwise");
    m_reload->setObjectName(QStringLiteral("reloadButton"));
    row->addWidget(m_reload, 0, Qt::AlignTop);
    connect(m_reload, &QPushButton::clicked, &m_browser, &VraxFileBrowser::reload);
    page->addWidget(header);
}

// Built without a parent, as the stack adopts the page when it is added. The message label stays
// empty until refresh() has a load error.
QWidget* VraxBrowserView::buildError()
{
    const KindTexts& t = textsOf(m_browser.kind());
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setSpacing(12);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* title = new QWidget(view);
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(title);
    ui::showIcon(*icon, ui::symbolIcon(u"exclamationmark.triangle.fill", &ThemePalette::warningText), 18);
    QLabel* text = textLabel(tr(t.errorTitle), title);
    text->setFont(ui::textStyleFont(font(), ui::TextStyle::headline));
    ui::followTextColor(*text, &ThemePalette::warningText);
    titleRow->addWidget(icon);
    titleRow->addWidget(text, 1);
    layout->addWidget(title);
    m_errorText = textLabel(QString(), view, true);
    m_errorText->setObjectName(QStringLiteral("errorMessage"));
    m_errorText->setFont(captionFont(font(), true));
    layout->addWidget(m_errorText);
    return view;
}

// Builds the picker row and an empty scroll area; rebuildDetail() puts the content in later.
QWidget* VraxBrowserView::buildItems()
{
    const KindTexts& t = textsOf(m_browser.kind());
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* pickerRow = new QWidget(view);
    auto* row = new QHBoxLayout(pickerRow);
    row->setContentsMargins(11, 8, 11, 8);
    QLabel* caption = textLabel(tr(t.pickerCaption), pickerRow);
    QFont bold = ui::textStyleFont(font(), ui::TextStyle::subheadline);
    bold.setBold(true);
    caption->setFont(bold);
    caption->setWordWrap(false);
    m_picker = new QComboBox(pickerRow);
    m_picker->setObjectName(QStringLiteral("picker"));
    m_picker->setAccessibleName(tr(t.pickerTitle));
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row->addWidget(caption);
    row->addWidget(m_picker);
    row->addStretch(1);
    layout->addWidget(pickerRow);
    layout->addWidget(ui::divider(view));
    m_detail = new QScrollArea(view);
    m_detail->setObjectName(QStringLiteral("detailArea"));
    // The content is kept to the viewport's width. With the horizontal bar off, it has to fit or
    // wrap.
    m_detail->setWidgetResizable(true);
    m_detail->setFrameShape(QFrame::NoFrame);
    m_detail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_detail, 1);
    connect(m_picker, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Skips changes made while refresh() fills the picker, and index -1, which means no entry.
        // The item's data holds the id that select() expects.
        if (!m_filling && index >= 0)
            m_browser.select(m_picker->itemData(index).toString());
    });
    return view;
}

void VraxBrowserView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as a restored window, and do not read
    // the folder again.
    if (!event->spontaneous())
        m_browser.reload();
}

VraxBrowserView::State VraxBrowserView::state() const
{
    return State(m_states->currentIndex());
}

// The checks run from least to most known: not loaded, failed, empty, then items. The error comes
// before the count, or a failed load without items would be reported as an empty folder. The early
// returns leave the old picker entries and details in place, out of sight.
void VraxBrowserView::refresh()
{
    m_path->setText(m_browser.folder());
    m_counter->setText(VraxBrowserDetail::counterLine(m_browser.kind(), std::size_t(m_browser.itemCount())));
    if (!m_browser.hasLoaded()) {
        m_states->setCurrentIndex(int(State::loading));
        return;
    }
    if (const auto& error = m_browser.loadError()) {
        m_errorText->setText(*error);
        m_states->setCurrentIndex(int(State::error));
        return;
    }
    if (m_browser.itemCount() == 0) {
        m_states->setCurrentIndex(int(State::empty));
        return;
    }
    // Filling a combo box emits index changes: clear() gives -1, and the first addItem() makes
    // entry 0 current. Unguarded, with the third file selected, the browser would be told to
    // select the first one before the selection is read back below.
    m_filling = true;
    m_picker->clear();
    for (int i = 0; i < m_browser.itemCount(); ++i)
        m_picker->addItem(m_browser.itemName(i), m_browser.itemId(i));
    // findData() gives -1 for an id that is not in the list, which leaves the picker blank, as
    // does having no selection.
    m_picker->setCurrentIndex(m_browser.selectedURL() ? m_picker->findData(*m_browser.selectedURL()) : -1);
    m_filling = false;
    m_states->setCurrentIndex(int(State::items));
    rebuildDetail();
}

// Replaces the whole content of the scroll area with the sections of the selected file, or with a
// notice when nothing is selected.
void VraxBrowserView::rebuildDetail()
{
    // m_shownAny keeps the very first build from counting as a repeat, whatever m_shownURL
    // compares to. The old position must be read now, before new content changes the bar: at 240,
    // the same item returns to 240 and another starts at 0.
    const bool sameItem = m_shownAny && m_shownURL == m_browser.selectedURL();
    const int scrolled = sameItem ? m_detail->verticalScrollBar()->value() : 0;
    m_shownAny = true;
    m_shownURL = m_browser.selectedURL();
    // These point into the content about to be replaced. They are reset before the new sections
    // are built, since canvasDisclosure() appends to the list and rawXMLSection() sets the other
    // two.
    m_canvasDisclosures.clear();
    m_rawDisclosure = nullptr;
    m_rawText = nullptr;

    const KindTexts& t = textsOf(m_browser.kind());
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setSpacing(16);
    stack->setAlignment(Qt::AlignTop);
    if (const VraxCanvas* canvas = m_browser.selectedCanvas()) {
        stack->addWidget(canvasSections(*canvas, content));
    } else if (const VraxPackage* package = m_browser.selectedPackage()) {
        stack->addWidget(packageSections(*package, content));
    } else {
        stack->addWidget(new ui::FolderEmptyState(QString::fromUtf16(t.noSelectionSymbol), tr(t.noSelection), {}));
        // Without a file there is no raw section; m_rawText stays null and updateRaw() then does
        // nothing.
        m_detail->setWidget(content);
        return;
    }
    stack->addWidget(rawXMLSection(content));
    stack->addStretch(1);
    // The scroll area takes ownership and deletes the former content. The timer below is bound to
    // `content`, so it is dropped if another rebuild replaces this content first.
    m_detail->setWidget(content);
    updateRaw();
    updateExpansion();
    // Once laid out: the same item keeps its place, another starts at the top.
    QTimer::singleShot(0, content, [bar = m_detail->verticalScrollBar(), scrolled] { bar->setValue(scrolled); });
}

QWidget* VraxBrowserView::canvasSections(const VraxCanvas& canvas, QWidget* parent)
{
    auto* sections = new QWidget(parent);
    QVBoxLayout* layout = sectionStack(sections);
    // Each groupBox() call points this at a new box, so a box's rows must be added before the next
    // call.
    QVBoxLayout* rows = nullptr;
    layout->addWidget(groupBox(tr("Canvas"), 4, sections, &rows));
    addRows(rows, VraxBrowserDetail::canvasSummaryRows(canvas), sections);
    layout->addWidget(groupBox(VraxBrowserDetail::templatesTitle(canvas.templates.size()), 4, sections, &rows));
    addTemplates(rows, canvas.templates, sections);
    layout->addWidget(groupBox(VraxBrowserDetail::destinationsTitle(canvas.destinations.size()), 12, sections, &rows));
    addDestinations(rows, canvas.destinations, VraxBrowserKind::canvas, sections);
    return sections;
}

// Shows the package's metadata, then one expandable row per embedded canvas.
QWidget* VraxBrowserView::packageSections(const VraxPackage& package, QWidget* parent)
{
    auto* sections = new QWidget(parent);
    QVBoxLayout* layout = sectionStack(sections);
    QVBoxLayout* rows = nullptr;
    layout->addWidget(groupBox(tr("Package"), 4, sections, &rows));
    addRows(rows, VraxBrowserDetail::packageMetadataRows(package), sections);

    // A plain line stands in for the group box, and no disclosures are made, so updateExpansion()
    // has nothing to walk through.
    if (package.canvases.empty()) {
        QLabel* none = textLabel(tr("(no embedded canvases)"), sections);
        setSecondary(none);
        layout->addWidget(none);
        return sections;
    }
    layout->addWidget(groupBox(VraxBrowserDetail::embeddedCanvasesTitle(package.canvases.size()), 8, sections, &rows));
    // The position in the package is the key under which the browser remembers whether a canvas is
    // open.
    for (int i = 0; i < int(package.canvases.size()); ++i)
        rows->addWidget(canvasDisclosure(package.canvases[i], i, sections));
    return sections;
}

// The canvas name is the clickable title, and its rows, templates and destinations form the body.
// Title and body are made without a parent and handed to the Disclosure.
QWidget* VraxBrowserView::canvasDisclosure(const VraxCanvas& canvas, int index, QWidget* parent)
{
    QLabel* name = textLabel(canvas.name, nullptr);
    name->setFont(ui::textStyleFont(parent->font(), ui::TextStyle::headline));
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(8, 4, 0, 0);
    rows->setSpacing(8);
    addRows(rows, VraxBrowserDetail::canvasDisclosureRows(canvas), content);
    rows->addWidget(ui::divider(content));
    rows->addWidget(heading(VraxBrowserDetail::layoutTemplatesTitle(canvas.templates.size()), content));
    addTemplates(rows, canvas.templates, content);
    rows->addWidget(ui::divider(content));
    rows->addWidget(heading(VraxBrowserDetail::destinationsTitle(canvas.destinations.size()), content));
    // The kind is that of the page, not of the entry: this is a canvas, but shown inside a
    // package.
    addDestinations(rows, canvas.destinations, VraxBrowserKind::package, content);

    auto* disclosure = new Disclosure(name, content, parent);
    disclosure->setObjectName(QStringLiteral("canvasDisclosure"));
    // The open state is stored in the browser, not in the widget, so a rebuilt row can get it back
    // through updateExpansion().
    connect(disclosure, &Disclosure::toggled, this,
        [this, index](bool expanded) { m_browser.setCanvasExpanded(index, expanded); });
    // The place in this list must equal `index`; it does because the list is cleared first and the
    // canvases are added in order from 0.
    m_canvasDisclosures << disclosure;
    return disclosure;
}

// Creates the text block empty; updateRaw() fills it once the section is in place.
QWidget* VraxBrowserView::rawXMLSection(QWidget* parent)
{
    auto* box = new QGroupBox(parent);
    auto* layout = new QVBoxLayout(box);
    QLabel* label = textLabel(tr("Raw XML"), nullptr);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    m_rawText = new RawTextBlock(kRawMaxHeight);
    m_rawText->setObjectName(QStringLiteral("rawText"));
    m_rawDisclosure = new Disclosure(label, m_rawText, box);
    m_rawDisclosure->setObjectName(QStringLiteral("rawDisclosure"));
    // Set before the signal is connected, so restoring the state is not sent back to the browser
    // as a user's action.
    m_rawDisclosure->setExpanded(m_browser.showRaw());
    connect(m_rawDisclosure, &Disclosure::toggled, &m_browser, &VraxFileBrowser::setShowRaw);
    layout->addWidget(m_rawDisclosure);
    return box;
}

void VraxBrowserView::updateRaw()
{
    // No text block exists before the first details are built or while no file is selected, yet
    // rawXMLChanged can still arrive.
    if (!m_rawText)
        return;
    const QString& raw = m_browser.rawXML();
    m_rawText->setText(raw.isEmpty() ? QStringLiteral("(empty)") : raw);
}

void VraxBrowserView::updateExpansion()
{
    // Sets each row both ways: with 0 and 2 open among three canvases, the middle one is closed.
    // Stored indices past the last row are ignored, and a canvas page has no rows to set.
    const std::set<int>& open = m_browser.expandedCanvasIndices();
    for (int i = 0; i < m_canvasDisclosures.size(); ++i)
        m_canvasDisclosures[i]->setExpanded(open.contains(i));
}
