/*
 * Turns a State into one screen for entering or scanning codes and e-mail addresses, and turns
 * clicks and typing into signals. The constructor builds the fixed widgets once; after that
 * refresh() sets their texts and visibility from m_state, and just the rows of the entry list are
 * built anew. Data runs in a loop: an edit is filtered and emitted, and m_state changes when the
 * owner answers through setState(). The removal alert follows the same loop, opening and closing
 * with entryToDelete. Code that adds a control should therefore emit a signal and let refresh()
 * show the result, not write to m_state.
 */
#include "ui/capture/BasecodeScreen.h"

#include "presentation/ThemeManager.h"
#include "session/CustomerEntries.h"
#include "ui/capture/BusyOverlay.h"
#include "ui/capture/CaptureAlerts.h"
#include "ui/capture/RoundedPanel.h"
#include "ui/common/ClearableModifier.h"
#include "ui/common/DefaultButton.h"
#include "ui/common/Icons.h"
#include "ui/common/PlainLabel.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ThemePalette.h"
#include "ui/common/ThemedButton.h"
#include "ui/common/ThemedTextField.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Bold is set in both directions, so a style that is bold by itself comes out regular unless the
// caller asks for bold.
QFont styled(const QFont& body, ui::TextStyle style, bool bold = false)
{
    QFont font = ui::textStyleFont(body, style);
    font.setBold(bold);
    return font;
}

// A column at most 400 wide, centred, narrower in a narrow window.
QHBoxLayout* centred(QWidget* content)
{
    // The stretches share the row 1:8:1 until the maximum width applies. Leaving margins aside, a
    // row 300 wide gives the content 240 with 30 on each side, while a row 1000 wide gives it 400
    // with 300 on each side. The Expanding policy makes the content take its share instead of
    // stopping at its size hint; its vertical policy is kept.
    content->setMaximumWidth(400);
    content->setSizePolicy(QSizePolicy::Expanding, content->sizePolicy().verticalPolicy());
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(content, 8);
    row->addStretch(1);
    return row;
}

// The button carries an icon and no text, so the code that uses it also sets an accessible name
// and a tooltip.
QToolButton* symbolButton(QStringView symbol, int sizePx, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(ui::symbolIcon(symbol, *button));
    button->setIconSize(QSize(sizePx, sizePx));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// Members are initialised in the order the class declares them, and several are parents of later
// ones: m_entryRow, m_scanOnlyRow, m_scannedBlock and m_entries must stay declared before the
// widgets built inside them. m_entryRows is the exception, created in the body once its scroll
// area exists.
BasecodeScreen::BasecodeScreen(QWidget* parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
    , m_icon(new QLabel(this))
    , m_title(new QLabel(this))
    , m_location(ui::plainLabel({}, this))
    , m_hint(new QLabel(this))
    , m_fieldLabel(new QLabel(this))
    , m_entryRow(new QWidget(this))
    , m_field(new QLineEdit(m_entryRow))
    , m_problem(ui::plainLabel({}, this))
    , m_add(symbolButton(u"plus.circle.fill", 22, m_entryRow))
    , m_scan(symbolButton(u"qrcode.viewfinder", 30, m_entryRow))
    , m_scanOnlyRow(new QWidget(this))
    , m_scanOnly(new ThemedButton(QStringLiteral("Click here to scan"), m_scanOnlyRow))
    , m_scannedBlock(new QWidget(this))
    , m_scannedCode(ui::plainLabel({}, m_scannedBlock))
    , m_entries(new QWidget(this))
    , m_entriesHeading(new QLabel(m_entries))
    , m_spacer(new QWidget(this))
    , m_banners(new QVBoxLayout)
    , m_signOut(new ThemedButton(QStringLiteral("Sign Out"), true, this))
    , m_main(new ThemedButton(QStringLiteral("Continue"), this))
    , m_busy(new BusyOverlay(this))
{
    m_scan->setObjectName(QStringLiteral("scanButton"));
    m_add->setObjectName(QStringLiteral("addButton"));
    m_signOut->setObjectName(QStringLiteral("signOutButton"));
    m_hint->setObjectName(QStringLiteral("hint"));
    m_title->setObjectName(QStringLiteral("titleLabel"));
    m_busy->setObjectName(QStringLiteral("busyOverlay"));
    m_main->setObjectName(QStringLiteral("mainButton"));
    m_entriesHeading->setObjectName(QStringLiteral("entriesHeading"));
    m_entries->setObjectName(QStringLiteral("entriesBlock"));
    m_scannedBlock->setObjectName(QStringLiteral("scannedBlock"));
    m_scanOnly->setObjectName(QStringLiteral("scanOnlyButton"));
    m_fieldLabel->setObjectName(QStringLiteral("fieldLabel"));
    m_location->setObjectName(QStringLiteral("locationLine"));
    m_icon->setObjectName(QStringLiteral("titleIcon"));
    // Title row: the icon only in multiple mode.
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addStretch(1);
    titleRow->addWidget(m_icon);
    titleRow->addWidget(m_title);
    titleRow->addStretch(1);
    m_column->addLayout(titleRow);

    m_location->setFont(styled(font(), ui::TextStyle::subheadline, true));
    m_location->setAlignment(Qt::AlignHCenter);
    m_column->addWidget(m_location);

    m_hint->setFont(styled(font(), ui::TextStyle::subheadline));
    m_hint->setAlignment(Qt::AlignHCenter);
    m_hint->setWordWrap(true);
    ui::followTextColor(*m_hint, &ThemePalette::secondaryText);
    m_column->addWidget(m_hint);

    // Entry area.
    auto* area = new QWidget(this);
    // The scan row, the scanned code, the field and the problem line share this column. Hidden
    // widgets take no room in a layout, so refresh() switches between scanning and typing by
    // visibility alone.
    auto* areaColumn = new QVBoxLayout(area);
    areaColumn->setContentsMargins(0, 0, 0, 0);
    areaColumn->setSpacing(6);

    auto* scanRow = new QHBoxLayout(m_scanOnlyRow);
    scanRow->setContentsMargins(0, 0, 0, 0);
    scanRow->addStretch(1);
    m_scanOnly->setIcon(ui::symbolIcon(u"qrcode.viewfinder", *m_scanOnly));
    scanRow->addWidget(m_scanOnly);
    scanRow->addStretch(1);
    areaColumn->addWidget(m_scanOnlyRow);

    auto* scanned = new QVBoxLayout(m_scannedBlock);
    scanned->setContentsMargins(0, 4, 0, 4);
    scanned->setSpacing(4);
    auto* scannedCaption = new QLabel(QStringLiteral("Scanned"), m_scannedBlock);
    scannedCaption->setFont(styled(font(), ui::TextStyle::caption));
    ui::followTextColor(*scannedCaption, &ThemePalette::secondaryText);
    scanned->addWidget(scannedCaption, 0, Qt::AlignHCenter);
    QFont mono = styled(font(), ui::TextStyle::title2, true);
    mono = ui::monospaced(mono);
    m_scannedCode->setObjectName(QStringLiteral("scannedCode"));
    m_scannedCode->setFont(mono);
    m_scannedCode->setTextInteractionFlags(Qt::TextSelectableByMouse);
    scanned->addWidget(m_scannedCode, 0, Qt::AlignHCenter);
    areaColumn->addWidget(m_scannedBlock);

    m_fieldLabel->setFont(styled(font(), ui::TextStyle::subheadline));
    ui::followTextColor(*m_fieldLabel, &ThemePalette::secondaryText);
    areaColumn->addWidget(m_fieldLabel);

    auto* entryRow = new QHBoxLayout(m_entryRow);
    entryRow->setContentsMargins(0, 0, 0, 0);
    entryRow->setSpacing(6);
    ui::themedTextField(*m_field);
    ui::clearable(*m_field);
    m_field->setMinimumHeight(m_field->sizeHint().height() + 6);
    entryRow->addWidget(m_field, 1);
    entryRow->addWidget(m_add);
    m_scan->setIcon(ui::symbolIcon(u"qrcode.viewfinder", *m_scan));
    m_scan->setAccessibleName(tr("Scan QR Code"));
    m_scan->setToolTip(tr("Scan QR Code"));
    m_add->setAccessibleName(tr("Add"));
    m_add->setToolTip(tr("Add"));
    entryRow->addWidget(m_scan);
    areaColumn->addWidget(m_entryRow);
    // Why "Continue" stays greyed while something is typed: said under the field, and to a screen reader.
    m_problem->setObjectName(QStringLiteral("entryProblem"));
    m_problem->setWordWrap(true);
    m_problem->setFont(styled(font(), ui::TextStyle::caption));
    ui::followTextColor(*m_problem, &ThemePalette::secondaryText);
    areaColumn->addWidget(m_problem);
    m_column->addLayout(centred(area));

    // Entries list (multiple mode, while it holds entries).
    auto* entriesColumn = new QVBoxLayout(m_entries);
    entriesColumn->setContentsMargins(0, 0, 0, 0);
    entriesColumn->setSpacing(4);
    m_entriesHeading->setFont(styled(font(), ui::TextStyle::subheadline, true));
    ui::followTextColor(*m_entriesHeading, &ThemePalette::secondaryText);
    entriesColumn->addWidget(m_entriesHeading);
    auto* scroll = new QScrollArea(m_entries);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new ui::RoundedPanel(8, 0.06, true, scroll);
    m_entryRows = new QVBoxLayout(list);
    m_entryRows->setContentsMargins(6, 6, 6, 6);
    m_entryRows->setSpacing(6);
    // This stretch keeps a short list at the top of the panel. It must stay the last item, because
    // rebuildEntries() counts on it when it clears and inserts rows.
    m_entryRows->addStretch(1);
    scroll->setWidget(list);
    entriesColumn->addWidget(scroll, 1);
    m_column->addLayout(centred(m_entries), 1);

    // Stands in for the entry list while that is hidden. Both have stretch 1 in the column, so one
    // of them takes the spare height and the buttons stay at the bottom.
    m_spacer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_column->addWidget(m_spacer, 1);

    m_banners->setSpacing(4);
    m_column->addLayout(m_banners);

    auto* buttons = new QWidget(this);
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(12);
    buttonRow->addWidget(m_signOut);
    buttonRow->addWidget(m_main);
    m_column->addLayout(centred(buttons));

    // A click on the bare background moves the focus from the field to the screen itself.
    setFocusPolicy(Qt::ClickFocus);
    connect(m_field, &QLineEdit::textEdited, this, &BasecodeScreen::onFieldEdited);
    // The clear button empties the field without a textEdited signal.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Typing that empties the field raises textChanged as well as textEdited. The check on
        // m_state.basecode keeps this handler quiet once the state already holds an empty code.
        if (text.isEmpty() && !m_state.basecode.isEmpty())
            emit basecodeEdited(text);
    });
    // Return anywhere on the screen: the typed entry joins the list, or the session goes on.
    ui::onReturn(*this, [this] { onReturn(); });
    connect(m_add, &QToolButton::clicked, this, &BasecodeScreen::addRequested);
    connect(m_scan, &QToolButton::clicked, this, &BasecodeScreen::scanRequested);
    connect(m_scanOnly, &ThemedButton::clicked, this, &BasecodeScreen::scanRequested);
    connect(m_signOut, &ThemedButton::clicked, this, &BasecodeScreen::signOutRequested);
    connect(m_main, &ThemedButton::clicked, this, &BasecodeScreen::submitRequested);

    // Comes last because refresh() touches nearly every widget made above, m_entryRows included.
    // It gives the screen the look of a default State until the owner sets one.
    refresh();
}

void BasecodeScreen::setState(const State& state)
{
    // An equal state is dropped, which spares the entry rows from being deleted and built again. A
    // new one must be stored before refresh(), which reads m_state and takes no argument.
    if (m_refreshed && state == m_state)
        return;
    m_state = state;
    refresh();
}

void BasecodeScreen::setBanners(const QList<QWidget*>& banners)
{
    // takeAt() hands the layout item to the caller and leaves its widget alive, so both are
    // deleted here. It returns null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = m_banners->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (QWidget* banner : banners)
        if (banner)
            m_banners->addWidget(banner);
}

void BasecodeScreen::hostBanners(QWidget* banners)
{
    // Adding the widget to the layout makes this screen its parent, so a repeated call finds it in
    // place and does nothing. After another screen has taken it, the parent differs and it is
    // moved back.
    if (banners && banners->parentWidget() != this)
        m_banners->addWidget(banners);
}

void BasecodeScreen::refresh()
{
    m_refreshed = true;
    const State& s = m_state;
    const bool multiple = s.multipleEntries;
    const bool email = s.emailEntry;
    // E-mail entry wins over scan-only: with both flags set, the field is shown and the scan row
    // is not.
    const bool scanOnly = s.scanOnly && !email;

    m_column->setSpacing(multiple ? 12 : 20);
    m_icon->setVisible(multiple);
    showSymbols();
    m_title->setText(email            ? QStringLiteral("Enter Email")
            : (scanOnly && !multiple) ? QStringLiteral("Scan Code")
                                      : QStringLiteral("Scan Code(s)"));
    // Title 3 sits between the title 2 and headline styles.
    QFont titleFont = styled(font(), multiple ? ui::TextStyle::headline : ui::TextStyle::title2, true);
    if (multiple)
        titleFont.setPointSizeF(titleFont.pointSizeF() + 2);
    m_title->setFont(titleFont);

    m_location->setText(QStringLiteral("[Location: ") + s.event + QLatin1Char(']'));
    m_location->setVisible(!s.event.isEmpty());

    m_hint->setText(email ? QStringLiteral("This email will be assigned to captured photos.")
                          : QStringLiteral("This code will be assigned to captured photos."));
    m_hint->setVisible(!multiple);

    m_scanOnlyRow->setVisible(scanOnly && s.cameraAvailable);
    m_scannedBlock->setVisible(scanOnly && s.cameraAvailable && !multiple && !s.basecode.isEmpty());
    m_scannedCode->setText(s.basecode);

    m_fieldLabel->setText(email ? QStringLiteral("Email") : QStringLiteral("Base Code"));
    m_fieldLabel->setVisible(!scanOnly && !multiple);
    m_entryRow->setVisible(!scanOnly);
    m_field->setPlaceholderText(email ? QStringLiteral("Enter email address") : QStringLiteral("Enter base code"));
    m_field->setAccessibleName(email ? tr("Email Address") : tr("Base Code"));
    // The text is replaced only when it differs, since setText() moves the cursor to the end and
    // clears the undo history. Signals are blocked so that a value coming from the owner is not
    // reported back as an edit. The old cursor position is kept but limited to the new length:
    // position 5 in a text that becomes 3 long ends at 3.
    if (m_field->text() != s.basecode) {
        const QSignalBlocker quiet(m_field);
        const int cursor = std::min<int>(m_field->cursorPosition(), s.basecode.size());
        m_field->setText(s.basecode);
        m_field->setCursorPosition(cursor);
    }
    m_problem->setText(s.entryProblem);
    m_problem->setVisible(!scanOnly && !s.entryProblem.isEmpty());
    m_field->setAccessibleDescription(s.entryProblem);
    m_add->setVisible(multiple);
    m_add->setEnabled(!s.entryIsEmpty);
    m_scan->setVisible(!email && !multiple && s.cameraAvailable);

    rebuildEntries();
    const bool listShown = multiple && !s.entryList.isEmpty();
    m_entries->setVisible(listShown);
    m_spacer->setVisible(!listShown);

    m_main->setText(multiple ? QStringLiteral("Start Session") : QStringLiteral("Continue"));
    // In multiple mode the list counts, not the field: a typed code with an empty list leaves the
    // button disabled until the code has been added. In single mode the field's entry is enough.
    // Loading disables the button in both modes.
    m_main->setEnabled(!s.isLoadingLegal && (multiple ? !s.entryList.isEmpty() : !s.entryIsEmpty));
    m_busy->setVisible(s.isLoadingLegal);
    if (s.isLoadingLegal)
        m_busy->raise();

    // The alert is brought in line with the state. Testing m_removal keeps later refreshes from
    // opening a second alert while one is up. reject() ends in the alert's finished handler, so
    // removalCancelled is emitted on that path too.
    if (s.entryToDelete && !m_removal)
        showRemovalAlert();
    else if (!s.entryToDelete && m_removal)
        m_removal->reject();
}

void BasecodeScreen::showSymbols()
{
    // The height of the title 2 font sets the icon's side in both modes, although the title itself
    // uses a smaller style in multiple mode.
    const int side = QFontMetrics(styled(font(), ui::TextStyle::title2)).height();
    ui::showSymbol(*m_icon, m_state.emailEntry ? u"envelope.fill" : u"tag.fill", side);
    m_add->setIcon(ui::symbolIcon(u"plus.circle.fill", *m_add));
    m_scan->setIcon(ui::symbolIcon(u"qrcode.viewfinder", *m_scan));
}

void BasecodeScreen::rebuildEntries()
{
    m_entriesHeading->setText(QStringLiteral("Entries (%1)").arg(m_state.entryList.size()));
    // Rows are taken from the front until one item is left, the trailing stretch.
    while (m_entryRows->count() > 1) {
        QLayoutItem* item = m_entryRows->takeAt(0);
        delete item->widget();
        delete item;
    }
    QFont mono = font();
    mono = ui::monospaced(mono);
    for (const QString& entry : m_state.entryList) {
        auto* row = new ui::RoundedPanel(6, 0.08, false, m_entryRows->parentWidget());
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 12, 8);
        QLabel* text = ui::plainLabel(entry, row);
        text->setFont(mono);
        line->addWidget(text, 1);
        QToolButton* trash = symbolButton(u"trash", 16, row);
        trash->setIcon(ui::symbolIcon(u"trash", &ThemePalette::errorText));
        trash->setAccessibleName(tr("Remove %1").arg(entry));
        trash->setToolTip(tr("Remove"));
        // The text is captured by value, so the signal names the entry and not its position. Two
        // equal entries would send the same signal.
        connect(trash, &QToolButton::clicked, this, [this, entry] { emit removalRequested(entry); });
        line->addWidget(trash);
        // Inserting before the stretch keeps the list's order: with A and B, A goes in at index 0
        // and B at index 1, and the stretch moves to index 2.
        m_entryRows->insertWidget(m_entryRows->count() - 1, row);
    }
}

// Corrects the field before telling the owner, so that when the filtered text comes back through
// setState() it equals the field's and refresh() leaves the field alone. If the filter turns "AB
// 1" into "AB1" with the cursor at 4, the cursor ends at 3. Signals are blocked during the
// correction, so it does not reach the textChanged handler.
void BasecodeScreen::onFieldEdited(const QString& text)
{
    const QString filtered = filteredEntry(text, m_state.emailEntry);
    if (filtered != text) {
        const QSignalBlocker quiet(m_field);
        const int cursor = std::min<int>(m_field->cursorPosition(), filtered.size());
        m_field->setText(filtered);
        m_field->setCursorPosition(cursor);
    }
    emit basecodeEdited(filtered);
}

// In multiple mode typed text goes to the list first, and a further Return with the field empty
// starts the session if the main button allows it. Blank text counts as nothing typed. Since the
// button is disabled while loading, Return cannot submit then.
void BasecodeScreen::onReturn()
{
    // With something typed, even an address not whole yet, Return is about that entry.
    if (m_state.multipleEntries && !m_state.basecode.trimmed().isEmpty())
        emit addRequested();
    else if (m_main->isVisible() && m_main->isEnabled())
        emit submitRequested();
}

void BasecodeScreen::showRemovalAlert()
{
    m_removal = CaptureAlerts::alert(QMessageBox::Question, QStringLiteral("Remove Entry"),
        QStringLiteral("Remove \"") + m_state.entryToDelete.value_or(QString()) + QStringLiteral("\" from the list?"),
        this);
    QPushButton* remove = m_removal->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    m_removal->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QMessageBox* alert = m_removal;
    // The handler holds the alert by its own pointer because m_removal is cleared first. That
    // order matters: an owner that answers the signal at once with a new state runs refresh(),
    // which must not find the finished alert and reject it again.
    connect(alert, &QMessageBox::finished, this, [this, alert, remove] {
        const bool removed = alert->clickedButton() == remove;
        m_removal = nullptr;
        // Any way out but "Remove" clears the entry waiting for removal.
        if (removed)
            emit removalConfirmed();
        else
            emit removalCancelled();
    });
    // open() returns at once and does not wait for an answer; the outcome arrives through the
    // handler above.
    m_removal->open();
}

void BasecodeScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The field takes the scanner's keys once the screen has settled, unless the operator has
    // moved the focus meanwhile: a Tab pressed then is not undone under the keyboard.
    const QPointer<QWidget> before = QApplication::focusWidget();
    // With this as the timer's context, the callback is dropped if the screen is destroyed within
    // the 300 ms.
    QTimer::singleShot(300, this, [this, before, wasNone = before.isNull()] {
        QWidget* now = QApplication::focusWidget();
        // Focus counts as moved only if it now sits on a widget inside this screen, other than the
        // field, that did not have it before. A Tab to "Sign Out" is respected, while focus left
        // on a widget outside the screen is taken over. The visibility test below skips a field
        // hidden by scan-only mode.
        const bool moved = now && (wasNone || now != before) && now != m_field && isAncestorOf(now);
        if (m_field->isVisible() && !moved)
            m_field->setFocus();
    });
}

void BasecodeScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The overlay is in no layout, so its size has to follow the screen by hand to keep covering
    // it.
    m_busy->setGeometry(rect());
}

QMessageBox* BasecodeScreen::removalAlert() const
{
    return m_removal;
}
