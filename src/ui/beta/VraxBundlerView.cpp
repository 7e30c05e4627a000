/*
 * Lays out the bundler page and keeps it in step with its session. Buttons and the Enter keys only
 * pass requests on: a chooser's answer, a cleared selection or a run goes to the session, which
 * holds all the state. When the session emits `changed`, update() reads that state back and sets
 * texts, visibility and enabled state from it. The result rows are the one part not refreshed each
 * time; they are replaced when the ids of the results differ from those shown.
 */
#include "ui/beta/VraxBundlerView.h"

#include "foundation/Paths.h"
#include "presentation/ThemeColors.h"
#include "ui/common/BusySpinner.h"
#include "ui/common/FormGroups.h"
#include "ui/common/Icons.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ThemePalette.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

using Status = VraxBundler::Result::Status;

// The colour is given as a palette role, not a fixed value, so it follows a palette change.
QLabel* pathLabel(const QFont& body)
{
    auto* label = new QLabel;
    label->setFont(ui::monospacedTextStyleFont(body, ui::TextStyle::caption));
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

QStringView statusSymbol(Status status)
{
    // There is no default label, so a compiler can warn when a new status lacks a case. The return
    // below serves only a value outside the enumerators.
    switch (status) {
    case Status::skipped: return u"minus.circle";
    case Status::failed: return u"xmark.octagon.fill";
    case Status::copied: return u"checkmark.circle.fill";
    case Status::missing: return u"questionmark.circle";
    }
    return u"questionmark.circle";
}

// The status colours as the theme's text roles, which read on its grounds.
QColor ThemePalette::*statusRole(Status status)
{
    // Returns which member of the palette to read, not a colour, so the same answer holds for
    // whichever palette it is applied to.
    switch (status) {
    case Status::skipped: return &ThemePalette::tertiaryText;
    case Status::failed: return &ThemePalette::errorText;
    case Status::copied: return &ThemePalette::successText;
    case Status::missing: return &ThemePalette::warningText;
    }
    return &ThemePalette::foreground;
}

// Long paths break anywhere rather than widening the page.
QString breakable(const QString& path)
{
    // Puts a zero-width space after each slash, where a label may then wrap: "/a/b" gets two such
    // places. A segment between slashes gets none.
    QString out;
    for (const QChar c : path) {
        out += c;
        if (c == QLatin1Char('/'))
            out += QChar(0x200B);
    }
    return out;
}

// The row is made without a parent and belongs to the layout's widget once update() adds it. The
// source line is present for every status, the other two lines depend on the result.
QWidget* resultRow(const VraxBundler::Result& result, const QFont& body)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(10);
    auto* icon = new QLabel;
    icon->setFixedWidth(18);
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    ui::showIcon(*icon, ui::symbolIcon(statusSymbol(result.status), statusRole(result.status)), 16);
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* source = new QLabel(breakable(result.sourcePath));
    source->setObjectName(QStringLiteral("source"));
    source->setTextFormat(Qt::PlainText);
    source->setFont(ui::monospacedTextStyleFont(body, ui::TextStyle::caption));
    source->setWordWrap(true);
    source->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(source);
    // A result without a destination path gets no arrow line at all, not an empty one.
    if (result.destPath) {
        auto* dest = new QLabel(QStringLiteral("→ ") + breakable(*result.destPath));
        dest->setObjectName(QStringLiteral("destination"));
        dest->setTextFormat(Qt::PlainText);
        dest->setFont(ui::monospacedTextStyleFont(body, ui::TextStyle::caption2));
        dest->setForegroundRole(QPalette::PlaceholderText);
        dest->setWordWrap(true);
        dest->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(dest);
    }
    // `detail` is shown for failures alone; for the other statuses it is not displayed.
    if (result.status == Status::failed) {
        auto* error = new QLabel(result.detail);
        error->setObjectName(QStringLiteral("error"));
        error->setTextFormat(Qt::PlainText);
        error->setFont(ui::textStyleFont(body, ui::TextStyle::caption2));
        ui::followTextColor(*error, &ThemePalette::errorText);
        error->setWordWrap(true);
        error->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(error);
    }
    layout->addLayout(texts, 1);
    return row;
}

// The default chooser, which blocks in exec() until the dialog closes. The paths are returned
// after a rejection too, so a caller has to go by the response and not by whether the list is
// empty.
VraxBundlerView::Choice runDialog(QWidget* parent, VraxBundlerView::Chooser chooser)
{
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    switch (chooser) {
    case VraxBundlerView::Chooser::templateFiles:
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setNameFilter(VraxBundlerView::tr("Template XML (*.xml *.XML *.Xml)"));
        break;
    case VraxBundlerView::Chooser::templateFolder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    case VraxBundlerView::Chooser::destination:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    // Both template choosers open in the VRAX root when it exists. The destination chooser keeps
    // the dialog's own starting directory.
    if (chooser != VraxBundlerView::Chooser::destination && QFileInfo::exists(Paths::vraxRoot()))
        dialog.setDirectory(Paths::vraxRoot());
    const int response
        = dialog.exec() == QDialog::Accepted ? VraxBundlerSession::kAccepted : VraxBundlerSession::kRejected;
    return {response, dialog.selectedFiles()};
}

} // namespace

// Most widgets are created without a parent and adopted when their layout takes them. Those whose
// text depends on the session start blank and are filled by the update() at the end, which
// therefore has to come after m_files and the groups are set.
VraxBundlerView::VraxBundlerView(QWidget* parent)
    : QWidget(parent)
    , m_chooser(runDialog)
    , m_pickFiles(new QPushButton)
    , m_pickFolder(new QPushButton(tr("Pick a folder of templates…")))
    , m_sources(pathLabel(font()))
    , m_clear(new QPushButton(tr("Clear selection")))
    , m_pickDestination(new QPushButton)
    , m_destination(pathLabel(font()))
    , m_run(ui::withSymbol(new QPushButton(tr("Bundle Resources")), u"shippingbox.fill"))
    , m_spinner(new ui::SpinnerWidget)
    , m_summary(new QLabel)
{
    m_clear->setObjectName(QStringLiteral("clearButton"));
    m_summary->setObjectName(QStringLiteral("summaryLabel"));
    m_run->setObjectName(QStringLiteral("runButton"));
    m_pickDestination->setObjectName(QStringLiteral("destinationButton"));
    m_pickFolder->setObjectName(QStringLiteral("pickFolderButton"));
    m_pickFiles->setObjectName(QStringLiteral("pickSourcesButton"));
    QVBoxLayout* column = ui::scrollingForm(this);
    QVBoxLayout* rows = nullptr;

    // formGroup points `rows` at the new group's layout, so each call redirects the additions that
    // follow it. The calls and their additions must stay in this order.
    column->addWidget(ui::formGroup(tr("Source templates (.xml)"), rows, this));
    m_pickFiles->setIcon(ui::symbolIcon(u"doc.on.doc", *m_pickFiles));
    m_pickFolder->setIcon(ui::symbolIcon(u"folder", *m_pickFolder));
    auto* pickers = new QHBoxLayout;
    pickers->addWidget(m_pickFiles);
    pickers->addWidget(m_pickFolder);
    pickers->addStretch(1);
    rows->addLayout(pickers);
    rows->addWidget(m_sources);
    m_clear->setFlat(true);
    rows->addWidget(m_clear, 0, Qt::AlignLeft);

    column->addWidget(ui::formGroup(tr("Destination folder"), rows, this));
    m_pickDestination->setIcon(ui::symbolIcon(u"folder", *m_pickDestination));
    rows->addWidget(m_pickDestination, 0, Qt::AlignLeft);
    rows->addWidget(m_destination);

    column->addWidget(ui::formGroup(QString(), rows, this));
    auto* runRow = new QHBoxLayout;
    runRow->addStretch(1);
    runRow->addWidget(m_spinner);
    runRow->addWidget(m_run);
    runRow->addStretch(1);
    rows->addLayout(runRow);
    // A default button answers Enter by itself only inside a dialog; the shortcuts below cover
    // this page.
    m_run->setDefault(true);

    m_summaryGroup = ui::formGroup(tr("Summary"), rows, this);
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rows->addWidget(m_summary);
    column->addWidget(m_summaryGroup);

    m_filesGroup = ui::formGroup(tr("Files"), m_files, this);
    column->addWidget(m_filesGroup);
    column->addStretch(1);

    connect(m_pickFiles, &QPushButton::clicked, this, [this] { pickSources(Chooser::templateFiles); });
    connect(m_pickFolder, &QPushButton::clicked, this, [this] { pickSources(Chooser::templateFolder); });
    connect(m_clear, &QPushButton::clicked, &m_session, &VraxBundlerSession::clearSelection);
    connect(m_pickDestination, &QPushButton::clicked, this, &VraxBundlerView::pickDestination);
    connect(m_run, &QPushButton::clicked, &m_session, &VraxBundlerSession::runBundle);
    // Return is the main key and Enter the one on the keypad; Qt treats them as different keys.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // A shortcut does not pass through the button, so it has to check the button's state,
            // which update() takes from canRun().
            if (m_run->isEnabled())
                m_session.runBundle();
        });
    }
    connect(&m_session, &VraxBundlerSession::changed, this, &VraxBundlerView::update);
    update();
}

QList<QWidget*> VraxBundlerView::resultRows() const
{
    QList<QWidget*> list;
    for (int i = 0; i < m_files->count(); ++i) {
        // widget() is null for a layout item that holds a spacer or a nested layout; those are
        // left out.
        if (QWidget* w = m_files->itemAt(i)->widget())
            list << w;
    }
    return list;
}

// Does not look at the response itself: a cancelled dialog is passed on as well, and the session
// gets the response to decide by. Tests reach the same path through setChooser.
void VraxBundlerView::pickSources(Chooser chooser)
{
    const Choice choice = m_chooser(this, chooser);
    m_session.takeChosenSources(choice.response, choice.paths);
}

void VraxBundlerView::pickDestination()
{
    const Choice choice = m_chooser(this, Chooser::destination);
    // An empty list becomes "no destination", which also keeps first() from being called on it.
    // cleanPath drops a trailing slash; with it, the fileName() in update() would be empty for
    // "/a/b/" instead of "b".
    m_session.takeDestination(
        choice.response, choice.paths.isEmpty() ? std::nullopt : std::optional(QDir::cleanPath(choice.paths.first())));
}

// Hides QWidget::update(), so an unqualified call in this class refreshes the controls and does
// not schedule a repaint. It may run at any time after construction, since it derives everything
// from the session.
void VraxBundlerView::update()
{
    const QStringList& sources = m_session.sourceURLs();
    const auto n = sources.size();
    // Gives "1 template selected" for one source and "3 templates selected" for three; with none
    // the button shows its prompt.
    m_pickFiles->setText(n == 0
            ? tr("Pick VRAX template XML(s)…")
            : QStringLiteral("%1 template%2 selected").arg(n).arg(n == 1 ? QString() : QStringLiteral("s")));
    m_sources->setText(sources.join(QLatin1Char('\n')));
    m_sources->setVisible(n > 0);
    m_clear->setVisible(n > 0);

    const auto& destination = m_session.destinationURL();
    const QString name = destination ? QFileInfo(*destination).fileName() : QString();
    // The button shows the folder's last component. The root "/" has none, so the whole path is
    // shown in its place.
    m_pickDestination->setText(!destination ? tr("Pick destination folder…") : name.isEmpty() ? *destination : name);
    m_destination->setText(destination.value_or(QString()));
    m_destination->setVisible(destination.has_value());

    m_run->setEnabled(m_session.canRun());
    m_spinner->setVisible(m_session.isProcessing());

    m_summary->setText(m_session.summary());
    m_summaryGroup->setVisible(!m_session.summary().isEmpty());

    // Rows are rebuilt only when another run's rows arrive.
    const auto& results = m_session.results();
    // Changes that leave the ids alone, such as the spinner's, keep the row widgets and any text
    // selected in them. It also means that a result altered under the same id would not be
    // redrawn: new content needs a new id.
    QList<QUuid> ids;
    for (const auto& result : results)
        ids << result.id;
    if (ids != m_shownRows) {
        m_shownRows = ids;
        // takeAt hands over the layout item, which does not own its widget, so both are deleted.
        // It returns null once the layout is empty, which ends the loop.
        while (QLayoutItem* item = m_files->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const auto& result : results)
            m_files->addWidget(resultRow(result, font()));
    }
    // Before the first run both id lists are empty, so no rows are built and the group stays
    // hidden.
    m_filesGroup->setVisible(!results.isEmpty());
}
