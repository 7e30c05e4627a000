/*
 * Builds the picker dialog once and then redraws its state from the controller. User choices go
 * from the widgets to the controller, whose change signals all lead to showState; that method
 * refills both menus, picks the visible page and enables the confirm button. The widgets hold no
 * state of their own, so a new control needs a handler that writes to the controller and a line in
 * showState that reads it back. Showing the dialog calls the controller's appear.
 */
#include "ui/templates/VraxTemplatePickerSheet.h"

#include "presentation/ThemeManager.h"
#include "templates/VraxTemplateFolders.h"
#include "ui/common/Divider.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ThemedSegmentedPicker.h"
#include "ui/templates/VraxTemplatePreviewPane.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int kPadding = 16;
constexpr int kSpacing = 14;

QLabel* rowTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = ui::textStyleFont(parent->font(), ui::TextStyle::subheadline);
    f.setBold(true);
    label->setFont(f);
    return label;
}

// Changes one role on a copy of the label's palette and sets it back, so the other colours stay as
// they were.
void setTextColor(QLabel* label, const QColor& color)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

} // namespace

VraxTemplatePickerSheet::VraxTemplatePickerSheet(
    VraxPathBinding selectedPath, const QString& title, const QString& confirmLabel, QWidget* parent)
    : QDialog(parent)
    , m_controller(new VraxTemplatePickerController(std::move(selectedPath), this))
{
    setWindowTitle(title);
    // With a parent, only that window and its ancestors are blocked; without one there is no
    // window to attach to, so the whole application is.
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    setMinimumSize(kMinimumSide, kMinimumSide);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    stack->setSpacing(kSpacing);

    auto* heading = new QLabel(this);
    heading->setTextFormat(Qt::PlainText); // the caller's text, exactly
    heading->setText(title);
    heading->setFont(ui::textStyleFont(font(), ui::TextStyle::headline));
    stack->addWidget(heading);

    auto* kindRow = new QHBoxLayout;
    kindRow->addWidget(new QLabel(QStringLiteral("Template Type"), this));
    QList<ThemedSegmentedPicker::Option> kinds;
    // The option carries the enum as an int, which the selectionChanged handler below casts back
    // to Kind.
    for (const Kind kind : allCases<Kind>())
        kinds.append({QVariant::fromValue(static_cast<int>(kind)), displayName(kind)});
    m_kindPicker = new ThemedSegmentedPicker(kinds, this);
    m_kindPicker->setObjectName(QStringLiteral("kindPicker"));
    m_kindPicker->setAccessibleName(QStringLiteral("Template Type"));
    kindRow->addWidget(m_kindPicker, 1);
    stack->addLayout(kindRow);

    // Two pages, a message or the selection controls; showState decides which one is seen.
    m_body = new QStackedWidget(this);
    m_message = new QLabel(m_body);
    m_message->setObjectName(QStringLiteral("messageLabel"));
    m_message->setTextFormat(Qt::PlainText); // holds a folder path
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_message->setFont(ui::textStyleFont(font(), ui::TextStyle::caption));
    m_body->addWidget(m_message);

    m_selection = new QWidget(m_body);
    auto* block = new QVBoxLayout(m_selection);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(kSpacing);
    auto* categoryRow = new QHBoxLayout;
    categoryRow->addWidget(rowTitle(QStringLiteral("Category:"), m_selection));
    m_categoryMenu = new QComboBox(m_selection);
    m_categoryMenu->setObjectName(QStringLiteral("categoryMenu"));
    m_categoryMenu->setAccessibleName(QStringLiteral("Category"));
    categoryRow->addWidget(m_categoryMenu, 1);
    block->addLayout(categoryRow);

    auto* templateRow = new QHBoxLayout;
    templateRow->addWidget(rowTitle(QStringLiteral("Template:"), m_selection));
    // The menu and its "none" label share one stack, whose size hint covers both pages, so the row
    // keeps its height when one replaces the other.
    m_templateChoice = new QStackedWidget(m_selection);
    m_templateChoice->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_templateMenu = new QComboBox(m_templateChoice);
    m_templateMenu->setObjectName(QStringLiteral("templateMenu"));
    m_templateMenu->setAccessibleName(QStringLiteral("Template"));
    m_noTemplates = new QLabel(QStringLiteral("(none in this category)"), m_templateChoice);
    m_noTemplates->setObjectName(QStringLiteral("noTemplatesLabel"));
    m_noTemplates->setFont(ui::textStyleFont(font(), ui::TextStyle::subheadline));
    m_templateChoice->addWidget(m_templateMenu);
    m_templateChoice->addWidget(m_noTemplates);
    templateRow->addWidget(m_templateChoice, 1);
    block->addLayout(templateRow);

    m_path = new QLabel(m_selection);
    m_path->setObjectName(QStringLiteral("pathLabel"));
    m_path->setTextFormat(Qt::PlainText);
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_path->setWordWrap(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed font comes with its own size; this brings it to the caption size of the
    // text around it.
    mono.setPointSizeF(ui::textStyleFont(font(), ui::TextStyle::caption).pointSizeF());
    m_path->setFont(mono);
    m_path->setMaximumHeight(2 * QFontMetrics(mono).lineSpacing() + 2); // at most two lines
    block->addWidget(m_path);

    block->addWidget(ui::divider(m_selection));
    m_preview = new VraxTemplatePreviewPane(*m_controller, m_selection);
    m_preview->setObjectName(QStringLiteral("previewPane"));
    block->addWidget(m_preview, 1);
    m_body->addWidget(m_selection);
    stack->addWidget(m_body, 1);

    auto* buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // An auto-default button becomes the default while it has focus. With that off, Enter goes on
    // meaning confirm even when Cancel is focused.
    m_cancel->setAutoDefault(false);
    m_confirm = new QPushButton(this);
    m_confirm->setObjectName(QStringLiteral("confirmTemplate"));
    m_confirm->setText(confirmLabel);
    m_confirm->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_confirm);
    stack->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The dialog closes only when confirm reports success; otherwise it stays open with the choice
    // still in place.
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (m_controller->confirm())
            accept();
    });
    connect(m_kindPicker, &ThemedSegmentedPicker::selectionChanged, m_controller,
        [this](const QVariant& value) { m_controller->setKind(static_cast<Kind>(value.toInt())); });
    // The activated signal comes from the user's choice and not from setCurrentIndex, so refilling
    // the menus in showState does not write back to the controller. The same holds for the
    // template menu.
    connect(m_categoryMenu, &QComboBox::activated, m_controller,
        [this](int index) { m_controller->setSelectedCategoryID(m_categoryMenu->itemData(index).toString()); });
    connect(m_templateMenu, &QComboBox::activated, m_controller,
        [this](int index) { m_controller->setLocalURL(m_templateMenu->itemData(index).toString()); });
    // One full refresh serves all four signals, since a single choice can alter the menus, the
    // path and the confirm button together. The braced list compiles only while the four signals
    // share one signature.
    for (auto signal :
        {&VraxTemplatePickerController::kindChanged, &VraxTemplatePickerController::selectedCategoryIDChanged,
            &VraxTemplatePickerController::localURLChanged, &VraxTemplatePickerController::listingChanged})
        connect(m_controller, signal, this, &VraxTemplatePickerSheet::showState);
    connect(&ThemeManager::shared(), &ThemeManager::changed, this, &VraxTemplatePickerSheet::showState);
    // The connections report later changes only, so the first state is drawn here.
    showState();
}

void VraxTemplatePickerSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs on every show event, not just the first.
    m_controller->appear();
}

bool VraxTemplatePickerSheet::showsSelection() const
{
    return m_body->currentWidget() == m_selection;
}

// Rebuilds everything visible from the controller, so it can be called at any time and in any
// order of signals.
void VraxTemplatePickerSheet::showState()
{
    const AppTheme theme = ThemeManager::shared().current();
    setTextColor(m_noTemplates, ::palette(theme).secondaryText);
    setTextColor(m_path, ::palette(theme).secondaryText);
    // Keeps this programmatic selection from reaching setKind through selectionChanged.
    const QSignalBlocker quietKind(m_kindPicker);
    m_kindPicker->setSelection(static_cast<int>(m_controller->kind()));

    // The missing root is tested before the empty list, so its message wins when both hold. The
    // menus below are refilled in all three cases, also while the message page hides them.
    if (!m_controller->rootURL()) {
        m_message->setText(QStringLiteral("No VRAX folder available on this machine."));
        setTextColor(m_message, ::palette(theme).errorText);
        m_body->setCurrentWidget(m_message);
    } else if (m_controller->categories().isEmpty()) {
        const auto root = m_controller->categoriesRoot();
        m_message->setText(QStringLiteral("No categories found under %1.").arg(root ? *root : QStringLiteral("—")));
        setTextColor(m_message, ::palette(theme).warningText);
        m_body->setCurrentWidget(m_message);
    } else {
        m_body->setCurrentWidget(m_selection);
    }

    {
        const QSignalBlocker quiet(m_categoryMenu);
        m_categoryMenu->clear();
        for (const Cat& cat : m_controller->categories())
            m_categoryMenu->addItem(cat.displayName, cat.id);
        const auto current = m_controller->selectedCategory();
        // A combo box makes its first added entry current by itself, so the index must be set even
        // without a selection; -1 leaves it blank.
        m_categoryMenu->setCurrentIndex(current ? m_categoryMenu->findData(current->id) : -1);
    }
    {
        const QSignalBlocker quiet(m_templateMenu);
        m_templateMenu->clear();
        for (const QString& path : m_controller->templateList())
            m_templateMenu->addItem(VraxTemplateFolders::templateName(path), path);
        // Entries are matched by full path, not by the name shown. A path missing from this
        // category's list gives -1, so the menu is blank while the path label still shows the
        // file.
        m_templateMenu->setCurrentIndex(m_templateMenu->findData(m_controller->localURL()));
    }
    // The cast gives both branches one pointer type; a label and a combo box have no common one
    // the compiler would pick.
    m_templateChoice->setCurrentWidget(
        m_controller->templateList().isEmpty() ? static_cast<QWidget*>(m_noTemplates) : m_templateMenu);
    m_path->setText(m_controller->localURL());
    // Hidden when empty, so the layout closes the gap.
    m_path->setVisible(!m_controller->localURL().isEmpty());
    m_confirm->setEnabled(m_controller->canConfirm());
}
