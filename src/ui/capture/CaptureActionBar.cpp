/*
 * Switches between two pages of buttons, one for the session and one for the selected photos, and
 * keeps both in step with the model. The constructor builds the pages before it connects or calls
 * the show methods, since those write straight into the widgets the builders make. A click changes
 * the model's selection, leaves as a signal for the owner or, for Delete, opens a confirmation
 * first. The click handlers do not redraw anything themselves: the show methods do, when the model
 * announces a change.
 */
#include "ui/capture/CaptureActionBar.h"

#include "presentation/ThemeManager.h"
#include "ui/common/ButtonFamily.h"
#include "ui/common/Icons.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ThemePalette.h"
#include "workflow/CaptureScreenModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// An empty `symbol` skips the icon and a null `tint` skips the filled look, as for Cancel. `tint`
// names a field of the palette rather than a colour, so no fixed colour is stored here.
QPushButton* barButton(const QString& text, QStringView symbol, QColor ThemePalette::*tint, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    if (!symbol.isEmpty())
        button->setIcon(ui::symbolIcon(symbol, *button));
    // Measured after the icon is set, so the icon counts in the height. A hint of 24 gives a
    // minimum of 40.
    button->setMinimumHeight(button->sizeHint().height() + 16);
    if (tint)
        ui::followFilledLook(*button, tint);
    return button;
}

} // namespace

// ---- Overlay button ---------------------------------------------------------------------

CaptureOverlayButton::CaptureOverlayButton(const QString& text, QStringView symbol, QColor tint, QWidget* parent)
    : QAbstractButton(parent)
    , m_tint(tint)
{
    setText(text);
    setIcon(ui::symbolIcon(symbol, *this));
    setIconSize(QSize(16, 16));
    setCursor(Qt::PointingHandCursor);
    // Buttons in one row share its spare width, while their height stays at the size hint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Icon and text plus 40 across and 20 down: a text 80 wide and 16 high gives 136 by 36. The 40
// includes the gap of 6 that paintEvent leaves between icon and text, so 17 remain on each side.
QSize CaptureOverlayButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()) + iconSize().width() + 40, metrics.height() + 20);
}

// Disabled is tested first, so it wins over the pressed look.
double CaptureOverlayButton::drawOpacity() const
{
    if (!isEnabled())
        return ui::ButtonFamily::kDisabledOpacity;
    return isDown() ? 0.6 : 1.0;
}

void CaptureOverlayButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so the panel, the icon and the text fade together.
    painter.setOpacity(drawOpacity());
    // The family's panel; a tint colours its edge.
    ButtonColors colours = buttonColors(ThemeManager::shared().current(), ButtonRole::normal);
    // An invalid tint keeps the outline that the role's colours bring.
    if (m_tint.isValid())
        colours.outline = m_tint;
    // The hover look also needs an enabled button, so a disabled one does not answer the pointer.
    ui::ButtonFamily::paintPanel(painter, QRectF(rect()), colours, underMouse() && isEnabled());
    const QFontMetrics metrics(font());
    // Icon, gap and text are centred as one block. With a text of 80 the block is 16 + 6 + 80 =
    // 102; in a button 200 wide the icon starts at 49 and the text at 71.
    const int width = iconSize().width() + 6 + metrics.horizontalAdvance(text());
    int x = (this->width() - width) / 2;
    icon().paint(&painter, QRect(x, (height() - iconSize().height()) / 2, iconSize().width(), iconSize().height()));
    x += iconSize().width() + 6;
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(QRect(x, 0, this->width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---- Bar ------------------------------------------------------------------------------------

CaptureActionBar::CaptureActionBar(CaptureScreenModel& model, QWidget* parent)
    : QStackedWidget(parent)
    , m_model(model)
{
    setContentsMargins(16, 8, 16, 8);
    // The order fixes the page numbers showSelection relies on: 0 is the normal page, 1 the
    // selection page.
    addWidget(buildNormal());
    addWidget(buildSelection());

    connect(&m_model.selection(), &CaptureSelectionModel::selectionChanged, this, &CaptureActionBar::showSelection);
    // A photo that leaves the session leaves its selection too, and Select needs photos.
    connect(&m_model, &CaptureScreenModel::photosChanged, this, &CaptureActionBar::showSelection);
    connect(&m_model, &CaptureScreenModel::cameraChanged, this, &CaptureActionBar::showCamera);
    connect(&m_model, &CaptureScreenModel::entriesChanged, this, &CaptureActionBar::showEntries);
    // The signals report later changes only, so the first state is drawn here.
    showSelection();
    showCamera();
    showEntries();
}

// Makes the page and fills the member pointers of its widgets; the constructor adds it to the
// stack. The enabled and visible states are left to the show methods.
QWidget* CaptureActionBar::buildNormal()
{
    auto* normal = new QWidget(this);
    auto* normalColumn = new QVBoxLayout(normal);
    normalColumn->setContentsMargins(16, 8, 16, 8);
    normalColumn->setSpacing(6);
    auto* normalRow = new QHBoxLayout;
    normalRow->setSpacing(10);
    normalColumn->addLayout(normalRow);
    // Why "Take Photo" is disabled while no shot can come in, said under it.
    m_takePhotoReason = new QLabel(normal);
    m_takePhotoReason->setObjectName(QStringLiteral("takePhotoReason"));
    m_takePhotoReason->setTextFormat(Qt::PlainText);
    m_takePhotoReason->setWordWrap(true);
    QFont reasonFont = ui::textStyleFont(font(), ui::TextStyle::subheadline);
    reasonFont.setBold(true);
    m_takePhotoReason->setFont(reasonFont);
    ui::followTextColor(*m_takePhotoReason, &ThemePalette::errorText);
    normalColumn->addWidget(m_takePhotoReason);
    // The stack is as tall as its taller page needs; the stretch takes the spare height, so the
    // buttons stay at the top.
    normalColumn->addStretch();
    const QColor tint; // the theme's text colour when drawn
    m_takePhoto = new CaptureOverlayButton(QStringLiteral("Take Photo"), u"camera.fill", tint, normal);
    m_takePhoto->setObjectName(QStringLiteral("takePhotoButton"));
    m_select = new CaptureOverlayButton(QStringLiteral("Select"), u"checkmark.circle", tint, normal);
    m_select->setObjectName(QStringLiteral("selectButton"));
    m_done = new CaptureOverlayButton(QStringLiteral("Done Session"), u"checkmark.seal", tint, normal);
    m_done->setObjectName(QStringLiteral("doneButton"));
    m_signOut
        = new CaptureOverlayButton(QStringLiteral("Sign Out"), u"rectangle.portrait.and.arrow.right", tint, normal);
    m_signOut->setObjectName(QStringLiteral("signOutButton"));
    for (CaptureOverlayButton* button : {m_takePhoto, m_select, m_done, m_signOut})
        normalRow->addWidget(button);
    connect(m_takePhoto, &QAbstractButton::clicked, this, &CaptureActionBar::takePhotoRequested);
    // Only the model changes here. The page itself is switched in showSelection, so the bar cannot
    // run ahead of the model.
    connect(m_select, &QAbstractButton::clicked, this, [this] { m_model.selection().setSelecting(true); });
    connect(m_done, &QAbstractButton::clicked, this, &CaptureActionBar::endSessionRequested);
    connect(m_signOut, &QAbstractButton::clicked, this, &CaptureActionBar::signOutRequested);
    return normal;
}

QWidget* CaptureActionBar::buildSelection()
{
    auto* selection = new QWidget(this);
    auto* selectionColumn = new QVBoxLayout(selection);
    selectionColumn->setContentsMargins(16, 8, 16, 8);
    selectionColumn->setSpacing(10);
    auto* countRow = new QHBoxLayout;
    m_selectedCount = new QLabel(selection);
    m_selectedCount->setObjectName(QStringLiteral("selectedCountLabel"));
    m_selectedCount->setFont(ui::textStyleFont(font(), ui::TextStyle::subheadline));
    countRow->addWidget(m_selectedCount);
    countRow->addStretch();
    // Left without text, so the first showSelection sees a difference and sets both text and icon.
    m_selectAll = new QPushButton(selection);
    m_selectAll->setObjectName(QStringLiteral("selectAllButton"));
    ui::followFilledLook(*m_selectAll, &ThemePalette::activeText);
    countRow->addWidget(m_selectAll);
    selectionColumn->addLayout(countRow);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    m_keep = barButton(QStringLiteral("Keep"), u"hand.thumbsup.fill", &ThemePalette::successText, selection);
    m_keep->setObjectName(QStringLiteral("keepButton"));
    m_reassign = barButton(QStringLiteral("Reassign"), u"pencil", &ThemePalette::warningText, selection);
    m_reassign->setObjectName(QStringLiteral("reassignButton"));
    m_delete = barButton(QStringLiteral("Delete"), u"trash.fill", &ThemePalette::errorText, selection);
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    // The equal stretch gives the three buttons the same share of the row, whatever their text
    // lengths, as far as their minimum widths allow.
    for (QPushButton* button : {m_keep, m_reassign, m_delete})
        actions->addWidget(button, 1);
    selectionColumn->addLayout(actions);
    m_cancelSelection = barButton(QStringLiteral("Cancel"), u"", nullptr, selection);
    m_cancelSelection->setObjectName(QStringLiteral("cancelSelectionButton"));
    selectionColumn->addWidget(m_cancelSelection);
    // These buttons go straight to the model's selection; Delete alone passes through
    // confirmDelete, because it must be confirmed first.
    connect(m_selectAll, &QPushButton::clicked, &m_model.selection(), &CaptureSelectionModel::toggleSelectAll);
    connect(m_keep, &QPushButton::clicked, &m_model.selection(), &CaptureSelectionModel::keepSelected);
    connect(m_reassign, &QPushButton::clicked, &m_model.selection(), &CaptureSelectionModel::requestReassign);
    connect(m_delete, &QPushButton::clicked, this, &CaptureActionBar::confirmDelete);
    connect(m_cancelSelection, &QPushButton::clicked, this, [this] { m_model.selection().setSelecting(false); });
    return selection;
}

// Reads the whole state from the model each time, so it may be called at any moment and more than
// once for one change.
void CaptureActionBar::showSelection()
{
    setCurrentIndex(m_model.selection().isSelecting() ? 1 : 0);
    m_select->setEnabled(!m_model.photos().empty());
    const bool any = m_model.selection().selectedCount() > 0;
    m_selectedCount->setText(m_model.selection().selectedCountText());
    const bool all = m_model.selection().allSelected();
    const QString selectAll = all ? QStringLiteral("Deselect All") : QStringLiteral("Select All");
    // The text doubles as a record of the state last drawn. While it still fits, the icon is not
    // built again, which spares that work on each further photo selected.
    if (m_selectAll->text() != selectAll) {
        m_selectAll->setText(selectAll);
        m_selectAll->setIcon(ui::symbolIcon(all ? u"checkmark.circle.fill" : u"checkmark.circle", *m_selectAll));
    }
    // Keep, Reassign and Delete act on the selected photos, so they are enabled only while at
    // least one is selected.
    m_keep->setEnabled(any);
    m_reassign->setEnabled(any);
    m_delete->setEnabled(any);
}

void CaptureActionBar::showCamera()
{
    m_takePhoto->setEnabled(m_model.isTakePhotoEnabled());
    // No reason becomes an empty text, which hides the label and also clears the tooltip and the
    // description left from an earlier block.
    const QString why = m_model.takePhotoBlocked().value_or(QString());
    m_takePhotoReason->setText(why);
    m_takePhotoReason->setVisible(!why.isEmpty());
    m_takePhoto->setToolTip(why);
    m_takePhoto->setAccessibleDescription(why);
}

void CaptureActionBar::showEntries()
{
    // A hidden button takes no room in the row, so the other three widen to fill it.
    m_signOut->setVisible(m_model.customer().offersSignOut);
}

QMessageBox* CaptureActionBar::deleteConfirmation() const
{
    // The QPointer turns null by itself once the box is destroyed, so a closed confirmation leaves
    // no dangling pointer.
    return m_deleteConfirmation;
}

void CaptureActionBar::confirmDelete()
{
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete Selected Photos?"),
        QStringLiteral("Delete Selected Photos?"), QMessageBox::NoButton, this);
    // Message and button text are taken when the box opens; a later change of the selection does
    // not alter them.
    box->setInformativeText(m_model.selection().deleteMessage());
    QPushButton* destroy = box->addButton(m_model.selection().deleteButtonText(), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Acts only when the destructive button itself was pressed; Cancel leaves the photos alone.
    connect(box, &QMessageBox::buttonClicked, this, [this, destroy](QAbstractButton* button) {
        if (button == destroy)
            m_model.selection().deleteSelected();
    });
    m_deleteConfirmation = box;
    // open() returns at once and makes the box window-modal; the answer arrives later through
    // buttonClicked. The box therefore lives on the heap and deletes itself on closing.
    box->open();
}
