#include "ui/beta/VraxTemplateBrowserView.h"

#include "foundation/Paths.h"
#include "foundation/RawTextEnum.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

VraxTemplateBrowserView::VraxTemplateBrowserView(QWidget* parent)
    : QWidget(parent)
    , m_kind(new QComboBox)
    , m_category(new QComboBox)
    , m_template(new QComboBox)
    , m_root(new QLabel)
    , m_diagnostics(new QLabel)
    , m_chosen(new QLabel)
    , m_states(new QStackedWidget)
{
    using Kind = VraxTemplateTree::Kind;
    for (const Kind kind : {Kind::preview, Kind::print})
        m_kind->addItem(displayName(kind), QVariant::fromValue(kind));
    m_root->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_diagnostics->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_diagnostics->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    auto* pickers = new QWidget;
    auto* form = new QFormLayout(pickers);
    form->addRow(tr("Category"), m_category);
    form->addRow(tr("Template"), m_template);
    m_chosen->setAlignment(Qt::AlignCenter);
    m_chosen->setWordWrap(true);
    form->addRow(m_chosen);
    auto* empty = new QLabel(tr("No categories or templates found"));
    empty->setAlignment(Qt::AlignCenter);
    m_states->addWidget(m_diagnostics);
    m_states->addWidget(empty);
    m_states->addWidget(pickers);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_kind);
    layout->addWidget(m_root);
    layout->addWidget(m_states, 1);

    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] {
        if (m_filling)
            return;
        m_model.kind = m_kind->currentData().value<Kind>();
        m_model.selectedCategoryID.reset();
        m_model.selectedTemplateURL.reset();
        refresh();
    });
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
    refresh();
}

int VraxTemplateBrowserView::state() const
{
    return m_states->currentIndex();
}

void VraxTemplateBrowserView::refresh()
{
    m_filling = true;
    m_model.resolveDefaultSelections();
    const auto source = VraxTemplateTree::rootSource();
    m_root->setText(tr("Root: %1").arg(source.label()));
    const auto categories = m_model.categories();
    if (source.url.isEmpty()) {
        QStringList lines{tr("No VRAX folder found"), tr("Looked in:"), QStringLiteral("• ") + Paths::vraxRoot()};
        const QString resources = Paths::resourcesDirectory();
        lines << (resources.isEmpty() ? QStringLiteral("• Bundle.main.resourceURL was nil")
                                      : QStringLiteral("• ") + resources + QStringLiteral("/VRAX"));
        lines << tr("Bundle contents:") << (resources.isEmpty() ? QStringLiteral("—") : resources);
        const QStringList names = VraxTemplateTree::bundleResourceListing();
        if (names.isEmpty())
            lines << tr("(empty)");
        for (const QString& name : names)
            lines << QStringLiteral("· ") + name;
        m_diagnostics->setText(lines.join(QLatin1Char('\n')));
        m_states->setCurrentIndex(0);
    } else if (categories.isEmpty()) {
        m_states->setCurrentIndex(1);
    } else {
        m_category->clear();
        for (const auto& c : categories)
            m_category->addItem(c.displayName, c.id);
        const auto selected = m_model.selectedCategory();
        m_category->setCurrentIndex(selected ? m_category->findData(selected->id) : -1);
        m_template->clear();
        for (const QString& file : selected ? VraxTemplateTree::templates(*selected) : QStringList())
            m_template->addItem(QFileInfo(file).fileName(), file);
        m_template->setCurrentIndex(m_template->findData(m_model.selectedTemplateURL.value_or(QString())));
        m_chosen->setText(m_model.selectedTemplateURL ? *m_model.selectedTemplateURL : tr("No template selected"));
        m_states->setCurrentIndex(2);
    }
    m_filling = false;
}
