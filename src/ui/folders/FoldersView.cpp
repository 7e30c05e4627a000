/*
 * Shows one folder section at a time and builds it anew when the choice changes. The settings
 * store holds the truth: a click writes the section's name there and showSection() reads it back,
 * and a write from elsewhere reaches the same method through valueChanged. The two queue sections
 * are a PendingDoneSection, which repeats the pattern one level down with its own key and two
 * factories, called when their list is needed. The store and the queue managers are held by
 * reference, so they must outlive these widgets.
 */
#include "ui/folders/FoldersView.h"

#include "foundation/DefaultsStore.h"
#include "presentation/ThemeColors.h"
#include "presentation/ThemeManager.h"
#include "ui/common/ThemedSegmentedPicker.h"
#include "ui/documents/DocumentsBrowserView.h"
#include "ui/folders/FolderListView.h"
#include "ui/folders/QueueListView.h"
#include "ui/folders/QueueSource.h"
#include "upload/SFTPQueueManager.h"
#include "upload/UploadManager.h"

#include <QPainter>
#include <QSignalBlocker>

#include <QVBoxLayout>
#include <array>

namespace {

// Gives the order in the picker and also the values sectionFromRaw() can find: a section left out
// here could be neither picked nor restored.
constexpr std::array kSections{FoldersView::Section::cloudUpload, FoldersView::Section::sftpUpload,
    FoldersView::Section::sessions, FoldersView::Section::documents};

// These words are what gets stored, and PendingDoneSection::kind() compares against "done", so the
// two must change together.
QString kindRaw(PendingDoneSection::Kind kind)
{
    return kind == PendingDoneSection::Kind::done ? QStringLiteral("done") : QStringLiteral("toBeUploaded");
}

/// A queue's pending list owning the adapter it reads the queue through.
template <typename Source, typename Manager>
QWidget* pendingList(Manager& manager)
{
    // The view takes the adapter by reference, so the adapter has to exist first. Making it a
    // child of the view afterwards ties their lifetimes: Qt deletes children in the base
    // destructor, after the view's own members are gone.
    auto* source = new Source(manager);
    auto* view = new QueueListView(*source);
    source->setParent(view);
    return view;
}

/// A queue's section: its pending list, or the done folder its destination really uses.
template <typename Source, typename Manager>
QWidget* queueSection(DefaultsStore& defaults, const QString& key, Manager& manager, FolderListView::Kind doneKind)
{
    // Neither list is built here. Each factory runs when its list is chosen, and asks the manager
    // for its destination whenever the folder is wanted, so a changed destination is picked up
    // without a new view.
    return new PendingDoneSection(
        defaults, key, [&manager] { return pendingList<Source>(manager); },
        [&manager, doneKind] {
            return new FolderListView({doneKind, [&manager] { return manager.destination().doneFolderURL(); },
                [&manager](const QString& photo) { return manager.reuploadFromDone(photo); },
                [&manager] { manager.refreshDoneOnDiskCount(); }, {}});
        });
}

} // namespace

FoldersView::FoldersView(Context context, QWidget* parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_picker(new ThemedSegmentedPicker({}, this))
    , m_layout(new QVBoxLayout(this))
{
    QList<ThemedSegmentedPicker::Option> options;
    // The same string serves as stored value and as visible title. Rewording a title would make
    // choices stored earlier unknown, and those open Cloud.
    for (const Section s : kSections)
        options.append({rawValue(s), rawValue(s)});
    m_picker->setObjectName(QStringLiteral("sectionPicker"));
    m_picker->setOptions(options);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    auto* pickerRow = new QVBoxLayout;
    pickerRow->setContentsMargins(16, 8, 16, 8);
    pickerRow->addWidget(m_picker);
    m_layout->addLayout(pickerRow);
    // If the write is announced through valueChanged, showSection() runs twice for one click; the
    // second run finds the section already shown and leaves it alone.
    connect(m_picker, &ThemedSegmentedPicker::selectionChanged, this, [this](const QVariant& value) {
        m_context.defaults.setValue(QString::fromLatin1(kSectionKey), value.toString());
        showSection();
    });
    connect(&m_context.defaults, &DefaultsStore::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String(kSectionKey))
            showSection();
    });
    // paintEvent() reads the theme afresh, so a repaint is all the background needs.
    connect(&ThemeManager::shared(), &ThemeManager::changed, this, qOverload<>(&QWidget::update));
    showSection();
}

QString FoldersView::rawValue(Section section)
{
    switch (section) {
    case Section::cloudUpload: return QStringLiteral("Cloud");
    case Section::sftpUpload: return QStringLiteral("SFTP");
    case Section::sessions: return QStringLiteral("Sessions");
    case Section::documents: break;
    }
    return QStringLiteral("Documents");
}

// The match is exact, case included: "SFTP" gives a section, "sftp" gives none.
std::optional<FoldersView::Section> FoldersView::sectionFromRaw(const QString& raw)
{
    for (const Section s : kSections) {
        if (rawValue(s) == raw)
            return s;
    }
    return std::nullopt;
}

FoldersView::Section FoldersView::section() const
{
    return sectionFromRaw(m_context.defaults.stringValue(QString::fromLatin1(kSectionKey)))
        .value_or(Section::cloudUpload);
}

// Brings picker and view in line with the store. It may be called at any time, since it replaces
// the view only when the section differs from the one on screen.
void FoldersView::showSection()
{
    const Section wanted = section();
    {
        // Showing the stored choice is no choice: an unknown stored value stays until a click.
        const QSignalBlocker quiet(m_picker);
        m_picker->setSelection(rawValue(wanted));
        m_picker->update();
    }
    // m_sectionView is a QPointer, so a view destroyed elsewhere reads as null and is built again
    // even for the same section.
    if (m_shown == wanted && m_sectionView)
        return;
    m_shown = wanted;
    // The old view goes before the new one is made, so two sections never exist together. On the
    // first call the pointer is null and nothing is deleted.
    delete m_sectionView.data();
    auto& defaults = m_context.defaults;
    UploadManager& uploads = m_context.uploads;
    SFTPQueueManager& sftp = m_context.sftp;
    QWidget* view = nullptr;
    switch (wanted) {
    case Section::cloudUpload:
        view = queueSection<HttpQueueSource>(
            defaults, QStringLiteral("folders.cloudUpload.kind"), uploads, FolderListView::Kind::doneUpload);
        break;
    case Section::sftpUpload:
        view = queueSection<SftpQueueSource>(
            defaults, QStringLiteral("folders.sftpUpload.kind"), sftp, FolderListView::Kind::doneSftp);
        break;
    case Section::sessions:
        // The empty functions are the re-upload and the after-delete step, which belong to the
        // done folders; held photos are passed on instead.
        view = new FolderListView(
            {FolderListView::Kind::sessions, m_context.sessionsFolder, {}, {}, m_context.heldSessionPhotos});
        break;
    case Section::documents: {
        auto* documents = new DocumentsBrowserView();
        // The same protection as the session and queue lists give.
        documents->setGuard([held = m_context.heldSessionPhotos, http = &uploads, sftpQueue = &sftp] {
            return DocumentsGuard{held ? held() : QSet<QString>(),
                {http->destination().queueFolderURL(), sftpQueue->destination().queueFolderURL()}};
        });
        view = documents;
        break;
    }
    }
    // The view was made without a parent; adding it to the layout below makes it a child of this
    // widget.
    m_sectionView = view;
    m_sectionView->setObjectName(QStringLiteral("sectionView"));
    m_layout->addWidget(view, 1);
}

void FoldersView::paintEvent(QPaintEvent*)
{
    const AppTheme theme = ThemeManager::shared().current();
    if (!paintsCustomFormBackground(theme))
        return;
    // The leading :: is needed, because inside a widget a plain palette() finds
    // QWidget::palette().
    QPainter(this).fillRect(rect(), ::palette(theme).background);
}

PendingDoneSection::PendingDoneSection(DefaultsStore& defaults, QString key, std::function<QWidget*()> pending,
    std::function<QWidget*()> done, QWidget* parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_key(std::move(key))
    , m_pending(std::move(pending))
    , m_done(std::move(done))
    , m_picker(new ThemedSegmentedPicker({{kindRaw(Kind::toBeUploaded), QStringLiteral("To Be Uploaded")},
                                             {kindRaw(Kind::done), QStringLiteral("Done")}},
          this))
    , m_layout(new QVBoxLayout(this))
{
    m_picker->setObjectName(QStringLiteral("kindPicker"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    auto* pickerRow = new QVBoxLayout;
    pickerRow->setContentsMargins(16, 0, 16, 8);
    pickerRow->addWidget(m_picker);
    m_layout->addLayout(pickerRow);
    connect(m_picker, &ThemedSegmentedPicker::selectionChanged, this, [this](const QVariant& value) {
        m_defaults.setValue(m_key, value.toString());
        showList();
    });
    showList();
}

PendingDoneSection::Kind PendingDoneSection::kind() const
{
    // A missing or unknown stored value falls to the pending list.
    return m_defaults.stringValue(m_key) == QLatin1String("done") ? Kind::done : Kind::toBeUploaded;
}

// Works as FoldersView::showSection() does, except that this widget does not listen to the store:
// it runs at construction and after a click in its own picker.
void PendingDoneSection::showList()
{
    const Kind wanted = kind();
    {
        const QSignalBlocker quiet(m_picker);
        m_picker->setSelection(kindRaw(wanted));
        m_picker->update();
    }
    if (m_shown == wanted && m_list)
        return;
    m_shown = wanted;
    delete m_list.data();
    // The factory returns a list without a parent, so this widget takes it over at once.
    m_list = wanted == Kind::done ? m_done() : m_pending();
    m_list->setParent(this);
    m_list->setObjectName(QStringLiteral("sectionList"));
    m_layout->addWidget(m_list, 1);
}
