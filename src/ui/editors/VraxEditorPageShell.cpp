/*
 * Frames a layer editor with a header, a save status banner and a stack of three areas. What it
 * shows is derived from the page object: the page's changed signal leads to refresh(), which sets
 * texts, visibility and the stack index from the page's current values. User actions go the other
 * way, as calls on the page. A template pick passes through pick(), which may ask about unsaved
 * edits before the page gets the new path. The page is held by reference, so it must outlive the
 * shell.
 */
#include "ui/editors/VraxEditorPageShell.h"

#include "presentation/ThemeManager.h"
#include "templates/VraxLayerEditPage.h"
#include "templates/VraxPathBinding.h"
#include "ui/common/Divider.h"
#include "ui/common/Icons.h"
#include "ui/common/PlainLabel.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ThemePalette.h"
#include "ui/editors/VraxSaveStatusBanner.h"
#include "ui/templates/VraxTemplatePickerSheet.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int kPlaceholderIconSide = 48;

} // namespace

// The note must hold a callable, since refresh() calls it without a check once a template is
// loaded. Setup ends with a first refresh(), because a page that already has a template or an
// error may not signal a change by itself.
VraxEditorPageShell::VraxEditorPageShell(VraxLayerEditPage& page, Texts texts, Note note, QWidget* parent)
    : QWidget(parent)
    , m_page(page)
    , m_texts(std::move(texts))
    , m_noteText(std::move(note))
    , m_pickerButton(new QPushButton(this))
    , m_note(new QLabel(this))
    , m_toggle(new QPushButton(this))
    , m_banner(new VraxSaveStatusBanner(this))
    , m_area(new QStackedWidget(this))
    , m_rowHost(new QWidget(this))
    , m_error(nullptr)
{
    setObjectName(QStringLiteral("editorPageShell"));
    m_note->setObjectName(QStringLiteral("noteLabel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 8, 8, 8);
    header->setSpacing(8);
    m_pickerButton->setIcon(ui::symbolIcon(u"doc.text", *m_pickerButton));
    m_pickerButton->setObjectName(QStringLiteral("templatePickerButton"));
    header->addWidget(m_pickerButton);
    header->addStretch(1);
    m_note->setFont(ui::textStyleFont(font(), ui::TextStyle::caption));
    m_note->setForegroundRole(QPalette::PlaceholderText);
    m_note->setTextFormat(Qt::PlainText);
    header->addWidget(m_note);
    m_toggle->setObjectName(QStringLiteral("panelToggle"));
    header->addWidget(m_toggle);
    column->addLayout(header);
    column->addWidget(m_banner);
    column->addWidget(ui::divider(this));

    auto* rowLayout = new QVBoxLayout(m_rowHost);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    // The order of these three calls fixes the stack indexes that refresh() sets and shownArea()
    // returns: 0 for the row host, 1 for the error, 2 for the placeholder. makeErrorPanel() also
    // fills m_error, which is null until then, so it has to run before the first refresh().
    m_area->addWidget(m_rowHost);
    m_area->addWidget(makeErrorPanel());
    m_area->addWidget(makePlaceholder());
    column->addWidget(m_area, 1);

    connect(m_pickerButton, &QPushButton::clicked, this, &VraxEditorPageShell::showPicker);
    // The button keeps no state of its own. A click asks the page for the opposite of its current
    // value, and refresh() later takes the label and icon from the page.
    connect(m_toggle, &QPushButton::clicked, this, [this] { m_page.setPanelShown(!m_page.panelShown()); });
    connect(m_banner, &VraxSaveStatusBanner::dismissed, &m_page, &VraxLayerEditPage::dismissSaveStatus);
    connect(&m_page, &VraxLayerEditPage::changed, this, &VraxEditorPageShell::refresh);
    refresh();
}

// The row becomes a child of m_rowHost and is destroyed with it. Nothing is removed here, so a
// second call adds another row below the first.
void VraxEditorPageShell::setEditingRow(QWidget* row)
{
    row->setParent(m_rowHost);
    m_rowHost->layout()->addWidget(row);
}

int VraxEditorPageShell::shownArea() const
{
    return m_area->currentIndex();
}

void VraxEditorPageShell::showPicker()
{
    // The sheet reads and writes the selection through these two functions. Writing goes to pick()
    // and not straight to the page, so the question about unsaved edits can't be bypassed.
    const VraxPathBinding binding{
        [this] { return m_page.selectedPath(); }, [this](const QString& path) { pick(path); }};
    auto* sheet = new VraxTemplatePickerSheet(binding, tr("Pick a VRAX template"), tr("Open"), this);
    // open() returns at once while the sheet stays up, so the sheet lives on the heap and deletes
    // itself when closed. The finished signal comes for both accept and reject, and its result
    // code is dropped on the way to pickerClosed().
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, &VraxEditorPageShell::pickerClosed);
    sheet->open();
}

// Gets the path written by the picker sheet. The same path is a no-op, so confirming the current
// template neither asks nor resets anything.
void VraxEditorPageShell::pick(const QString& path)
{
    // Another template resets the editor: unsaved edits would be lost without a word.
    if (path == m_page.selectedPath())
        return;
    // Without a callback for unsaved edits the editor counts as having none, and the pick goes
    // through unasked. The question comes last in the condition, so it appears only when there is
    // something to lose.
    if (m_hasUnsavedEdits && m_hasUnsavedEdits() && !confirmDiscard())
        return;
    // Listeners run while the page still has the old path. Swapping these two lines would tell
    // them after the page had already moved on.
    emit otherTemplatePicked();
    m_page.setSelectedPath(path);
}

bool VraxEditorPageShell::confirmDiscard()
{
    if (m_confirmDiscard)
        return m_confirmDiscard();
    QMessageBox box(QMessageBox::Warning, tr("Discard unsaved edits?"),
        tr("The layers moved or resized since the last save are lost when another template opens."),
        QMessageBox::Cancel, this);
    // The Discard button is a custom one, so the answer is found by comparing clickedButton() with
    // this pointer, not from the value of exec(). Cancel is the default, so Enter keeps the edits,
    // and Escape does too.
    QPushButton* discard = box.addButton(tr("Discard"), QMessageBox::DestructiveRole);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == discard;
}

// Builds the page at stack index 1 and stores its message label in m_error. The text starts empty,
// and refresh() fills it just before the page is shown.
QWidget* VraxEditorPageShell::makeErrorPanel()
{
    auto* panel = new QWidget(this);
    auto* outer = new QVBoxLayout(panel);
    outer->addStretch(1);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    auto* icon = new QLabel(panel);
    ui::showIcon(*icon, ui::symbolIcon(u"exclamationmark.triangle.fill", &ThemePalette::warningText), 18);
    auto* title = new QLabel(tr("Couldn't load template"), panel);
    title->setFont(ui::textStyleFont(font(), ui::TextStyle::headline));
    ui::followTextColor(*title, &ThemePalette::warningText);
    heading->addStretch(1);
    heading->addWidget(icon);
    heading->addWidget(title);
    heading->addStretch(1);
    outer->addLayout(heading);
    outer->addSpacing(8);
    m_error = ui::plainLabel(QString(), panel);
    // The system's fixed-width font comes with its own size, so the caption size is copied onto it
    // to match the other small text.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(ui::textStyleFont(font(), ui::TextStyle::caption).pointSizeF());
    m_error->setFont(mono);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignHCenter);
    m_error->setObjectName(QStringLiteral("loadErrorText"));
    outer->addWidget(m_error);
    outer->addStretch(1);
    return panel;
}

// Reads m_texts once, while building. Placeholder texts changed later would not reach these
// labels, unlike the toggle's texts, which refresh() reads again each time.
QWidget* VraxEditorPageShell::makePlaceholder()
{
    auto* panel = new QWidget(this);
    auto* column = new QVBoxLayout(panel);
    column->addStretch(1);
    auto* icon = new QLabel(panel);
    ui::showSymbol(*icon, m_texts.placeholderSymbol, kPlaceholderIconSide, QPalette::PlaceholderText);
    icon->setAlignment(Qt::AlignHCenter);
    column->addWidget(icon);
    auto* title = new QLabel(m_texts.placeholderTitle, panel);
    QFont big = ui::textStyleFont(font(), ui::TextStyle::title2);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignHCenter);
    title->setObjectName(QStringLiteral("placeholderTitle"));
    column->addWidget(title);
    auto* description = new QLabel(m_texts.placeholderDescription, panel);
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignHCenter);
    description->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(description);
    column->addStretch(1);
    return panel;
}

// Safe to repeat at any time, as it depends on the page's current values and not on what changed.
void VraxEditorPageShell::refresh()
{
    const QString path = m_page.selectedPath();
    // Shows the file name without its folders: "/jobs/card.x" gives "card.x". An empty path gives
    // the prompt instead.
    m_pickerButton->setText(path.isEmpty() ? tr("Pick a template\u2026") : QFileInfo(path).fileName());
    const bool loaded = m_page.loadedTemplate().has_value();
    m_note->setVisible(loaded);
    m_toggle->setVisible(loaded);
    if (loaded)
        m_note->setText(m_noteText(m_page));
    const bool shown = m_page.panelShown();
    m_toggle->setText(shown ? m_texts.hidePanel : m_texts.showPanel);
    m_toggle->setIcon(ui::symbolIcon(shown ? u"sidebar.right" : u"sidebar.squares.right", *m_toggle));
    m_toggle->setToolTip(shown ? m_texts.hidePanelTip : m_texts.showPanelTip);

    const auto& status = m_page.saveStatus();
    m_banner->setVisible(status.has_value());
    if (status)
        m_banner->setStatus(*status);

    // A loaded template wins over a load error, and the placeholder is left for when there is
    // neither. The error text is set before its page is raised, so an older message doesn't show.
    if (loaded)
        m_area->setCurrentIndex(0);
    else if (const auto& error = m_page.loadError()) {
        m_error->setText(*error);
        m_area->setCurrentIndex(1);
    } else
        m_area->setCurrentIndex(2);
}
