#include "ui/detail/PhotoFilePages.h"

#include "media/detail/DetailImageLoader.h"
#include "media/detail/PhotoInfoReader.h"
#include "ui/detail/PhotoPagesSheet.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

PhotoFilePages::PhotoFilePages(QStringList paths, int index, QWidget* parent, InfoFor infoFor)
    : QObject(parent)
    , m_paths(std::move(paths))
    , m_loader(new DetailImageLoader(this))
{
    setObjectName(QStringLiteral("detailPages"));
    m_loader->setObjectName(QStringLiteral("detailImageLoader"));
    PhotoPagesSheet::Source source;
    source.count = [this] { return int(m_paths.size()); };
    source.infoFor = [this, infoFor = std::move(infoFor)](int i) -> std::optional<UnifiedPhotoInfo> {
        return infoFor ? infoFor(i) : PhotoInfoReader::fromPhotoFile(m_paths.at(i));
    };
    source.thumbnailFor = [this](int i) -> std::optional<QImage> { return i == m_imageIndex ? m_image : std::nullopt; };
    m_sheet = new PhotoPagesSheet(std::move(source), index, parent);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose, false);
    connect(m_sheet, &PhotoPagesSheet::presentedIndexChanged, this, &PhotoFilePages::loadFor);
    connect(m_loader, &DetailImageLoader::loaded, this, [this](qint64, const QImage& image) {
        m_imageIndex = m_loadingIndex;
        m_image = image.isNull() ? std::nullopt : std::optional<QImage>(image);
        m_sheet->refresh();
        emit imageShown(m_imageIndex);
    });
    loadFor(index);
}

PhotoFilePages::~PhotoFilePages()
{
    delete m_sheet.data();
}

QSize PhotoFilePages::decodeBox() const
{
    // The largest the page can show the photo: the whole screen in device pixels.
    const QScreen* screen = m_sheet->screen() ? m_sheet->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {2560, 1600};
    return screen->size() * screen->devicePixelRatio();
}

void PhotoFilePages::setPaths(QStringList paths)
{
    if (paths == m_paths)
        return;
    const auto pathAt
        = [](const QStringList& list, int i) { return i >= 0 && i < list.size() ? list.at(i) : QString(); };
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
    m_loadingIndex = *index;
    m_loader->load(m_paths.at(*index), decodeBox());
}
