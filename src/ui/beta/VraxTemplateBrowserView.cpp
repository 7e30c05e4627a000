/*
 * Lets the user pick a template by kind, category and name and shows the chosen one under the
 * pickers. The picker handlers write the choice into m_model and call refresh(), which reads the
 * model back, turns to one of three stacked pages and refills the category and template pickers.
 * refresh() ends by passing the chosen file, or none, to showTemplate(), which keeps or replaces
 * the child view. Refilling makes the pickers emit the same signals as a user's choice, so
 * m_filling is set meanwhile and the handlers return at once.
 */
#include "ui/beta/VraxTemplateBrowserView.h"

#include "foundation/Paths.h"
#include "foundation/RawTextEnum.h"
#include "presentation/ThemeColors.h"
#include "ui/beta/VraxTemplateXMLView.h"
#include "ui/common/Divider.h"
#include "ui/common/Icons.h"
#include "ui/common/TextStyles.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Plain text keeps paths and names that contain markup characters literal; m_diagnostics needs
// HTML and so is not built here. The label has no parent until a layout takes it.
QLabel* styledLabel(const QString& text, const QFont& font, QPalette::ColorRole role = QPalette::WindowText)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setForegroundRole(role);
    label->setWordWrap(true);
    return label;
}

// Bold is set after the text style is applied, so it holds whatever weight that style gives.
QFont boldStyle(const QFont& body, ui::TextStyle style)
{
    QFont font = ui::textStyleFont(body, style);
    font.setBold(true);
    return font;
}

// The platform's empty state: a large symbol, a title and an optional description.
QWidget* emptyState(QStringView symbol, const QString& title, QLabel* description = nullptr)
{
    // The pane starts without a parent, and the layout makes the icon, heading and optional
    // description its children. A caller may keep its pointer to the description to change the
    // text later, as refresh() does, but the pane owns it.
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    auto* icon = new QLabel;
    ui::showIcon(*icon, ui::symbolIcon(symbol, &ThemePalette::tertiaryText), 48);
    auto* heading = new QLabel(title);
    heading->setFont(boldStyle(pane->font(), ui::TextStyle::title2));
    // This stretch and the equal one at the end centre the content vertically.
    layout->addStretch(1);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(heading, 0, Qt::AlignHCenter);
    if (description) {
        description->setAlignment(Qt::AlignCenter);
        description->setWordWrap(true);
        description->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(description);
    }
    layout->addStretch(1);
    return pane;
}

} // namespace

// Builds all three pages once; later changes fill or hide widgets, and only the template view is
// created anew. Child widgets start without a parent and get one from the layout or stack they are
// put in.
VraxTemplateBrowserView::VraxTemplateBrowserView(QWidget* parent)
    : QWidget(parent)
    , m_kind(new QComboBox)
    , m_category(new QComboBox)
    , m_template(new QComboBox)
    , m_root(styledLabel({}, boldStyle(font(), ui::TextStyle::caption), QPalette::PlaceholderText))
    , m_rootPath(
          styledLabel({}, ui::monospacedTextStyleFont(font(), ui::TextStyle::caption), QPalette::PlaceholderText))
    , m_diagnostics(new QLabel)
    , m_emptyDescription(new QLabel)
    , m_noTemplates(styledLabel(tr("(none in this category)"), ui::textStyleFont(font(), ui::TextStyle::subheadline),
          QPalette::PlaceholderText))
    , m_noTemplateChosen(emptyState(u"doc", tr("No template selected")))
    , m_templateArea(new QVBoxLayout)
    , m_states(new QStackedWidget)
{
    m_kind->setObjectName(QStringLiteral("kindPicker"));
    m_noTemplates->setObjectName(QStringLiteral("noTemplatesLine"));
    m_emptyDescription->setObjectName(QStringLiteral("emptyDescription"));
    m_diagnostics->setObjectName(QStringLiteral("diagnostics"));
    m_rootPath->setObjectName(QStringLiteral("rootPath"));
    m_root->setObjectName(QStringLiteral("rootLine"));
    m_category->setObjectName(QStringLiteral("categoryPicker"));
    using Kind = VraxTemplateTree::Kind;
    m_kind->setAccessibleName(tr("Template Type"));
    // Adding the first entry moves the current index from -1 to 0 and emits a signal, which goes
    // unheard because the handlers are connected further down. The Kind travels as item data, so
    // the handler does not depend on the shown name.
    for (const Kind kind : {Kind::preview, Kind::print})
        m_kind->addItem(displayName(kind), QVariant::fromValue(kind));
    m_rootPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_diagnostics->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_diagnostics->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_diagnostics->setWordWrap(true);

    // No root: where the page looked, in a scrolling column.
    auto* diagnosticsScroll = new QScrollArea;
    // The label follows the width of the viewport, so its text wraps and scrolls vertically
    // instead of running off to the side.
    diagnosticsScroll->setWidgetResizable(true);
    diagnosticsScroll->setFrameShape(QFrame::NoFrame);
    diagnosticsScroll->setWidget(m_diagnostics);

    // The pickers and the chosen template below them.
    auto* browser = new QWidget;
    auto* browserLayout = new QVBoxLayout(browser);
    browserLayout->setContentsMargins(0, 0, 0, 0);
    auto* pickerRows = new QVBoxLayout;
    pickerRows->setSpacing(8);
    const QFont rowTitle = boldStyle(font(), ui::TextStyle::subheadline);
    auto* categoryRow = new QHBoxLayout;
    categoryRow->addWidget(styledLabel(tr("Category:"), rowTitle));
    m_category->setAccessibleName(tr("Category"));
    categoryRow->addWidget(m_category, 1);
    auto* templateRow = new QHBoxLayout;
    templateRow->addWidget(styledLabel(tr("Template:"), rowTitle));
    m_template->setAccessibleName(tr("Template"));
    templateRow->addWidget(m_template, 1);
    // Shares the row with the template picker; refresh() shows one of the two, depending on
    // whether the category has files.
    templateRow->addWidget(m_noTemplates, 1);
    pickerRows->addLayout(categoryRow);
    pickerRows->addLayout(templateRow);
    browserLayout->addLayout(pickerRows);
    browserLayout->addWidget(ui::divider(browser));
    // The placeholder stays in this area for good. showTemplate() hides it while a template view
    // stands next to it.
    m_templateArea->addWidget(m_noTemplateChosen);
    browserLayout->addLayout(m_templateArea, 1);

    // The order of these three calls fixes the page numbers that refresh() sets and state()
    // returns, so a new page belongs at the end.
    m_states->addWidget(diagnosticsScroll);
    m_states->addWidget(
        emptyState(u"folder.badge.questionmark", tr("No categories or templates found"), m_emptyDescription));
    m_states->addWidget(browser);

    auto* rootBlock = new QVBoxLayout;
    rootBlock->setSpacing(2);
    rootBlock->addWidget(m_root);
    rootBlock->addWidget(m_rootPath);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(m_kind);
    layout->addSpacing(8);
    layout->addLayout(rootBlock);
    layout->addSpacing(8);
    layout->addWidget(m_states, 1);

    // Both choices belong to the old kind, so they are dropped before refresh() has the model
    // resolve its defaults for the new one.
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] {
        if (m_filling)
            return;
        m_model.kind = m_kind->currentData().value<Kind>();
        m_model.selectedCategoryID.reset();
        m_model.selectedTemplateURL.reset();
        refresh();
    });
    // A new category moves straight to its first file: with files a.xml and b.xml, a.xml is
    // chosen. An empty category clears the choice, so the old category's template does not stay on
    // screen.
    connect(m_category, &QComboBox::currentIndexChanged, this, [this] {
        if (m_filling)
            return;
        m_model.selectedCategoryID = m_category->currentData().toString();
        const auto category = m_model.selectedCategory();
        const QStringList files = category ? VraxTemplateTree::templates(*category) : QStringList();
        m_model.selectedTemplateURL = files.isEmpty() ? std::nullopt : std::optional(files.first());
        refresh();
    });
    connect(m_template, &QComboBox::currentIndexChanged, this, [this] {
        if (m_filling)
            return;
        m_model.selectedTemplateURL = m_template->currentData().toString();
        refresh();
    });
    // The handlers heard nothing while the kinds were added, so the first page has to be chosen
    // here.
    refresh();
}

int VraxTemplateBrowserView::state() const
{
    return m_states->currentIndex();
}

// Rebuilds the page from m_model and the disk. There is no early return between setting and
// clearing m_filling; one added here would leave the flag set and the pickers deaf to the user.
void VraxTemplateBrowserView::refresh()
{
    // Without this flag, the first addItem() on the cleared category picker would move its index
    // from -1 to 0, and the handler would overwrite the stored category with the first one and
    // call refresh() again from inside itself.
    m_filling = true;
    // Must come before the model is read below, so that the pickers and the template view are
    // filled from the resolved choices.
    m_model.resolveDefaultSelections();
    const auto source = VraxTemplateTree::rootSource();
    m_root->setText(source.label());
    const auto categoriesRoot = m_model.categoriesRoot();
    m_rootPath->setText(categoriesRoot.value_or(QString()));
    m_rootPath->setVisible(categoriesRoot.has_value());
    const auto categories = m_model.categories();
    // An empty url means that no root was found, which is a different case from a root without
    // categories.
    if (source.url.isEmpty()) {
        const QString resources = Paths::resourcesDirectory();
        // Both helpers escape their text, because paths, file names and translations go into an
        // HTML string: a file called a<b would otherwise be read as the start of a tag. The
        // literal tags are added outside them.
        const auto line = [](const QString& text) { return text.toHtmlEscaped(); };
        const auto mono = [](const QString& text) { return QStringLiteral("<tt>") + text.toHtmlEscaped() + "</tt>"; };
        QStringList html;
        html << QStringLiteral("<p style='color:%1'><b>").arg(SystemColors::orange(ColorScheme::light).name())
                + line(tr("No VRAX folder found")) + QStringLiteral("</b></p>");
        // The conditional covers the whole second entry, since + binds tighter than ?:. With
        // resources at /app/res it reads "• /app/res/VRAX — bundled, not present"; with no
        // resources folder the nil line stands alone, without that ending.
        html << QStringLiteral("<p><b>") + line(tr("Checked these paths:")) + QStringLiteral("</b><br>")
                + mono(QStringLiteral("• ") + Paths::vraxRoot() + tr(" — shared, not present")) + "<br>"
                + mono(resources.isEmpty()
                        ? QStringLiteral("• Bundle.main.resourceURL was nil")
                        : QStringLiteral("• ") + resources + QStringLiteral("/VRAX") + tr(" — bundled, not present"))
                + QStringLiteral("</p><hr>");
        // The list opens with the folder itself, or a dash when there is none, followed by one row
        // for each name found in it.
        QStringList contents{mono(resources.isEmpty() ? QStringLiteral("—") : resources)};
        const QStringList names = VraxTemplateTree::bundleResourceListing();
        if (names.isEmpty())
            contents << mono(QStringLiteral("(empty)"));
        for (const QString& name : names)
            contents << mono(QStringLiteral("· ") + name);
        html << QStringLiteral("<p><b>Bundle.main.resourceURL contents:</b><br>") + contents.join("<br>")
                + QStringLiteral("</p><hr>");
        html << QStringLiteral("<p><small>")
                + line(tr("If you see your VRAX asset names flat (e.g. 'frame soft.jpg' at the top instead of "
                          "inside 'VRAX/'), the folder was added to Xcode as a yellow group (which flattens) "
                          "rather than a blue folder reference (which preserves structure). Remove the "
                          "references, then drag the VRAX folder back into the project choosing 'Create folder "
                          "references'."))
                + QStringLiteral("</small></p>");
        m_diagnostics->setText(html.join(QString()));
        m_states->setCurrentIndex(0);
        // Removes a template view left from an earlier refresh, which would otherwise live on
        // behind the hidden page.
        showTemplate(std::nullopt);
    } else if (categories.isEmpty()) {
        // The two-argument arg() fills both places in one pass, so a path that itself contains %2
        // is not filled in a second time.
        m_emptyDescription->setText(tr("Looked under %1. The folder may be empty or missing the %2 subdirectory.")
                                        .arg(categoriesRoot.value_or(QStringLiteral("—")), toRaw(m_model.kind)));
        m_states->setCurrentIndex(1);
        showTemplate(std::nullopt);
    } else {
        // The pickers are emptied and filled again from the disk, then set by item data, so a
        // choice survives even if its position in the list has changed.
        m_category->clear();
        for (const auto& c : categories)
            m_category->addItem(c.displayName, c.id);
        const auto selected = m_model.selectedCategory();
        // An index of -1 leaves the picker with no current entry when the model has no category
        // selected.
        m_category->setCurrentIndex(selected ? m_category->findData(selected->id) : -1);
        m_template->clear();
        const QStringList files = selected ? VraxTemplateTree::templates(*selected) : QStringList();
        for (const QString& file : files)
            m_template->addItem(VraxTemplateFolders::templateName(file), file);
        // A chosen file that is not in the list makes findData() return -1, and the picker then
        // shows no entry.
        m_template->setCurrentIndex(m_template->findData(m_model.selectedTemplateURL.value_or(QString())));
        m_template->setVisible(!files.isEmpty());
        m_noTemplates->setVisible(files.isEmpty());
        m_states->setCurrentIndex(2);
        // Takes the file from the model rather than from the picker, whose signals were ignored
        // while it was filled.
        showTemplate(m_model.selectedTemplateURL);
    }
    m_filling = false;
}

// Deleting the old view at once also takes it out of the layout and the parent, so the area holds
// at most one template view. This runs from the pickers' handlers or a refresh, not from a signal
// of the view being deleted. With no view yet, the delete of a null pointer does nothing.
void VraxTemplateBrowserView::showTemplate(const std::optional<QString>& file)
{
    // Same file: keep the view and what it has drawn; another file starts afresh.
    if (m_templateView && file && m_templateView->file() == *file)
        return;
    delete m_templateView;
    m_templateView = nullptr;
    m_noTemplateChosen->setVisible(!file);
    if (file) {
        m_templateView = new VraxTemplateXMLView(*file);
        m_templateView->setObjectName(QStringLiteral("templateView"));
        // The layout gives the new view its parent, which from then on owns it.
        m_templateArea->addWidget(m_templateView, 1);
    }
}
