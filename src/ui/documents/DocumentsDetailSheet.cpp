/*
 * Feeds a paging sheet from a list of files and reads the content of the page on show in the
 * background. The list and the one loaded content live in a shared Pages object, which the
 * callbacks from sourceFor() read and load() fills. Each page change runs load(), which clears the
 * old content, starts a worker and, if that page is still wanted, stores the result and calls
 * refresh() so that the preview can be built anew.
 */
#include "ui/documents/DocumentsDetailSheet.h"

#include "documents/DocumentsText.h"
#include "foundation/FileKinds.h"
#include "foundation/PlatformImage.h"
#include "ui/common/Icons.h"
#include "ui/common/ThemePalette.h"
#include "ui/detail/PhotoDetailPreview.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFutureWatcher>
#include <QImageReader>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// What the worker hands back: at most one of the two is set, the image for picture files and the
// text for others.
struct Content {
    std::optional<QImage> image;
    std::optional<QString> text;
};

} // namespace

// Creates the shared state before the base class is built, because the base constructor already
// takes callbacks that need it.
DocumentsDetailSheet::DocumentsDetailSheet(
    std::vector<DocumentsEntry> files, std::optional<int> presentedIndex, QWidget* parent)
    : DocumentsDetailSheet(std::make_shared<Pages>(Pages{std::move(files), {}, {}, {}}), presentedIndex, parent)
{
}

// The base is initialised before m_pages, so sourceFor() copies the pointer before it is moved
// from. The callbacks share ownership, which keeps the files alive for as long as the base holds
// them.
DocumentsDetailSheet::DocumentsDetailSheet(
    std::shared_ptr<Pages> pages, std::optional<int> presentedIndex, QWidget* parent)
    : PhotoPagesSheet(sourceFor(pages), presentedIndex, parent)
    , m_pages(std::move(pages))
{
    setWindowTitle(tr("Document"));
    connect(this, &PhotoPagesSheet::presentedIndexChanged, this, &DocumentsDetailSheet::load);
    // The connection above exists only once the base is built, so the first page needs this direct
    // call.
    load();
}

std::optional<QString> DocumentsDetailSheet::textContent() const
{
    return m_pages->loadedIndex == presentedIndex() ? m_pages->text : std::nullopt;
}

// A loaded page alone is not enough: text files and unreadable pictures are marked as loaded too,
// but without an image.
bool DocumentsDetailSheet::hasImage() const
{
    return m_pages->loadedIndex == presentedIndex() && m_pages->image.has_value();
}

PhotoPagesSheet::Source DocumentsDetailSheet::sourceFor(const std::shared_ptr<Pages>& pages)
{
    Source source;
    source.count = [pages] { return int(pages->files.size()); };
    // The index is not checked here; the caller must keep it from 0 to count() - 1.
    source.infoFor = [pages](int index) -> std::optional<UnifiedPhotoInfo> {
        const DocumentsEntry& entry = pages->files[index];
        UnifiedPhotoInfo info;
        info.title = entry.name;
        if (FileKinds::isImageFile(entry.path))
            info.dimensions = PlatformImage::uprightSize(entry.path);
        info.fileSize = entry.fileSize;
        // Takes the last suffix only: "notes.txt" gives "TXT" and "a.tar.gz" gives "GZ".
        info.fileType = QFileInfo(entry.name).suffix().toUpper();
        return info;
    };
    source.previewFor = [pages](int index) { return makePreview(*pages, index); };
    return source;
}

// The widget is returned without a parent, so the caller has to take ownership. Pictures get the
// same preview type with or without an image.
QWidget* DocumentsDetailSheet::makePreview(const Pages& pages, int index)
{
    const DocumentsEntry& entry = pages.files[index];
    // Only this page's own content: never the previous file's while this one is read.
    const bool loaded = pages.loadedIndex == index;
    if (FileKinds::isImageFile(entry.path))
        return new PhotoDetailPreview(loaded ? pages.image : std::nullopt);
    if (loaded && pages.text) {
        auto* text = new QPlainTextEdit;
        text->setReadOnly(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        text->setPlainText(*pages.text);
        return text;
    }
    auto* loading = new QWidget;
    loading->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(loading);
    column->setSpacing(12);
    column->addStretch();
    auto* icon = new QLabel(loading);
    ui::showSymbol(*icon, FileKinds::fileIcon(entry.path), 48, QPalette::PlaceholderText);
    icon->setAlignment(Qt::AlignCenter);
    auto* label = new QLabel(tr("Loading…"), loading);
    label->setAlignment(Qt::AlignCenter);
    ui::followTextColor(*label, &ThemePalette::tertiaryText);
    column->addWidget(icon);
    column->addWidget(label);
    column->addStretch();
    return loading;
}

void DocumentsDetailSheet::load()
{
    // Raised before the index check, so that a move to no page also discards a read still running.
    // If page 2 is being read under number 5 and the operator moves to page 3, the number is 6 and
    // the result for 5 is dropped.
    const quint64 generation = ++m_generation;
    m_pages->loadedIndex.reset();
    m_pages->image.reset();
    m_pages->text.reset();
    const std::optional<int> index = presentedIndex();
    if (!index || *index < 0 || *index >= int(m_pages->files.size()))
        return;
    const QString path = m_pages->files[*index].path;
    const bool image = FileKinds::isImageFile(path);
    auto* watcher = new QFutureWatcher<Content>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, index] {
        watcher->deleteLater();
        if (generation != m_generation)
            return; // the operator paged on: this content is not the page's
        const Content content = watcher->result();
        // Set even if the file gave no content. All three fields must be in place before
        // refresh(), since makePreview() reads them.
        m_pages->loadedIndex = index;
        m_pages->image = content.image;
        m_pages->text = content.text;
        refresh();
        emit contentLoaded();
    });
    // The worker gets just the path and the kind; Pages is written on the GUI thread alone and
    // needs no lock.
    watcher->setFuture(QtConcurrent::run([path, image] {
        Content content;
        if (image) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                content.image = PlatformImage::from(file.readAll());
        } else {
            content.text = DocumentsText::loadTextContent(path);
        }
        return content;
    }));
}
