/*
 * Runs a paged sheet over a list of photo files and feeds it records and pictures as they come in.
 * The sheet asks back through its Source; a record not held yet is requested, and the file's name
 * stands in for it. A change of the index on show starts a decode in loadFor, and an arriving
 * picture or record makes the sheet build its page again. One picture is kept, together with its
 * index, so the other pages get none.
 */
#include "ui/detail/PhotoFilePages.h"

#include "media/detail/DetailImageLoader.h"
#include "media/detail/PhotoInfoReader.h"
#include "media/detail/PhotoRecordLoader.h"
#include "ui/detail/PhotoPagesSheet.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

PhotoFilePages::PhotoFilePages(QStringList paths, int index, QWidget* parent, InfoFor infoFor)
    : QObject(parent)
    , m_paths(std::move(paths))
    , m_infoFor(std::move(infoFor))
    , m_loader(new DetailImageLoader(this))
    , m_records(new PhotoRecordLoader(this))
{
    setObjectName(QStringLiteral("detailPages"));
    m_loader->setObjectName(QStringLiteral("detailImageLoader"));
    m_records->setObjectName(QStringLiteral("detailRecords"));
    if (!m_infoFor)
        m_infoFor = [](const QString& path, int, int) { return PhotoInfoReader::fromPhotoFile(path); };
    PhotoPagesSheet::Source source;
    source.count = [this] { return int(m_paths.size()); };
    source.infoFor = [this](int i) -> std::optional<UnifiedPhotoInfo> { return pageInfo(i); };
    source.thumbnailFor = [this](int i) -> std::optional<QImage> { return i == m_imageIndex ? m_image : std::nullopt; };
    m_sheet = new PhotoPagesSheet(std::move(source), index, parent);
    // Closing must not delete the sheet: setPaths and the loader's answers still use it, and the
    // destructor deletes it.
    m_sheet->setAttribute(Qt::WA_DeleteOnClose, false);
    connect(m_sheet, &PhotoPagesSheet::presentedIndexChanged, this, &PhotoFilePages::loadFor);
    connect(m_loader, &DetailImageLoader::loaded, this, [this](qint64, const QImage& image) {
        m_imageIndex = m_loadingIndex;
        // A null image is stored as none, and the page then shows the placeholder.
        m_image = image.isNull() ? std::nullopt : std::optional<QImage>(image);
        m_sheet->refresh();
        emit imageShown(m_imageIndex);
    });
    // The page on show takes its record when it is in.
    connect(m_records, &PhotoRecordLoader::ready, this, [this](const QString& key) {
        const std::optional<int> shown = m_sheet->presentedIndex();
        // The page or the list may have changed since the request. The range is tested first
        // because recordKey reads the path at that index.
        if (shown && *shown >= 0 && *shown < m_paths.size() && recordKey(*shown) == key)
            m_sheet->refresh();
    });
    loadFor(index);
}

QString PhotoFilePages::recordKey(int index) const
{
    // Index 2 of 10 gives "2/10 /a/b.jpg". The path goes in last, so a "%1" in a file name is not
    // taken for a placeholder.
    return QStringLiteral("%1/%2 %3").arg(index).arg(m_paths.size()).arg(m_paths.at(index));
}

UnifiedPhotoInfo PhotoFilePages::pageInfo(int index)
{
    const QString key = recordKey(index);
    if (const UnifiedPhotoInfo* record = m_records->held(key))
        return *record;
    m_records->request(key, [read = m_infoFor, path = m_paths.at(index), index, count = int(m_paths.size())] {
        return read(path, index, count);
    });
    UnifiedPhotoInfo named;
    named.title = QFileInfo(m_paths.at(index)).fileName();
    return named;
}

PhotoFilePages::~PhotoFilePages()
{
    // The parent may have deleted the sheet already; the QPointer is then null and this does
    // nothing.
    delete m_sheet.data();
}

QSize PhotoFilePages::decodeBox() const
{
    // The largest the page can show the photo: the whole screen in device pixels.
    const QScreen* screen = m_sheet->screen() ? m_sheet->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {2560, 1600};
    // A screen of 1440 x 900 at ratio 2 gives 2880 x 1800.
    return screen->size() * screen->devicePixelRatio();
}

void PhotoFilePages::setPaths(QStringList paths)
{
    if (paths == m_paths)
        return;
    const auto pathAt
        = [](const QStringList& list, int i) { return i >= 0 && i < list.size() ? list.at(i) : QString(); };
    // With no picture yet the index is -1 and pathAt gives an empty string, so this is false and a
    // decode starts.
    const bool samePicture
        = !pathAt(m_paths, m_imageIndex).isEmpty() && pathAt(m_paths, m_imageIndex) == pathAt(paths, m_imageIndex);
    m_paths = std::move(paths);
    if (!samePicture) {
        m_image.reset();
        m_imageIndex = -1;
        loadFor(m_sheet->presentedIndex());
    }
    m_sheet->refresh();
}

void PhotoFilePages::loadFor(std::optional<int> index)
{
    if (!index || *index < 0 || *index >= m_paths.size())
        return;
    // Set before the load, because the loaded handler files the picture under this index.
    m_loadingIndex = *index;
    m_loader->load(m_paths.at(*index), decodeBox());
}
