/*
 * Shows photo files in an inspector sheet: a page's record is read from its file when the sheet
 * asks for it, and its picture is decoded by the loader. A new index starts a decode in loadFor;
 * the finished picture is stored with its index and the sheet is refreshed.
 */
#include "ui/detail/PhotoFilesInspector.h"

#include "media/detail/PhotoInfoReader.h"
#include "ui/detail/InspectorSheet.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

PhotoFilesInspector::PhotoFilesInspector(QStringList paths, int index, QWidget* parent)
    : QObject(parent)
    , m_paths(std::move(paths))
{
    InspectorSheet::Source source;
    source.count = [this] { return int(m_paths.size()); };
    source.infoFor
        = [this](int i) -> std::optional<UnifiedPhotoInfo> { return PhotoInfoReader::fromPhotoFile(m_paths.at(i)); };
    source.thumbnailFor = [this](int i) -> std::optional<QImage> { return i == m_imageIndex ? m_image : std::nullopt; };
    m_sheet = new InspectorSheet(std::move(source), index, parent);
    // The sheet has to survive being closed, since the loader's handler still uses it; the
    // destructor deletes it.
    m_sheet->setAttribute(Qt::WA_DeleteOnClose, false);
    connect(m_sheet, &InspectorSheet::presentedIndexChanged, this, &PhotoFilesInspector::loadFor);
    connect(&m_loader, &DetailImageLoader::loaded, this, [this](qint64, const QImage& image) {
        m_imageIndex = m_loadingIndex;
        m_image = image.isNull() ? std::nullopt : std::optional<QImage>(image);
        m_sheet->refresh();
        emit imageShown(m_imageIndex);
    });
    loadFor(index);
}

PhotoFilesInspector::~PhotoFilesInspector()
{
    // Null if the parent deleted the sheet first.
    delete m_sheet.data();
}

QSize PhotoFilesInspector::decodeBox() const
{
    // The largest the page can show the photo: the whole screen in device pixels.
    const QScreen* screen = m_sheet->screen() ? m_sheet->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {2560, 1600};
    return screen->size() * screen->devicePixelRatio();
}

void PhotoFilesInspector::loadFor(std::optional<int> index)
{
    if (!index || *index < 0 || *index >= m_paths.size())
        return;
    // The loaded handler takes the picture's index from here, so it is set before the load.
    m_loadingIndex = *index;
    m_loader.load(m_paths.at(*index), decodeBox());
}
