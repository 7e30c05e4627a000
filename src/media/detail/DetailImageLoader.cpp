#include "media/detail/DetailImageLoader.h"

#include "foundation/PlatformImage.h"
#include "foundation/async/CoAwait.h"
#include "foundation/async/JobQueue.h"

#include <QImageReader>

DetailImageLoader::DetailImageLoader(QObject* parent)
    : QObject(parent)
    , m_jobs(std::make_unique<BackgroundJobs>(2))
{
}

DetailImageLoader::~DetailImageLoader() = default;

int DetailImageLoader::inFlight() const
{
    return m_jobs->inFlight();
}

std::optional<QImage> DetailImageLoader::decode(const QString& path, QSize box)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(int(PlatformImage::kMaxDecodedBytes / (1024 * 1024)));
    const QSize stored = reader.size();
    if (stored.isValid() && box.width() > 0 && box.height() > 0) {
        // The reader scales the image as stored, before turning it upright.
        QSize storedBox = box;
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            storedBox.transpose();
        if (stored.width() > storedBox.width() || stored.height() > storedBox.height())
            reader.setScaledSize(stored.scaled(storedBox, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // The size the header gives may not be the picture's (a GIF's screen and its frame), and some
    // readers do not scale: what is larger than the box is shrunk here.
    if (box.width() > 0 && box.height() > 0 && (image.width() > box.width() || image.height() > box.height()))
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

qint64 DetailImageLoader::load(const QString& path, QSize box)
{
    const qint64 generation = ++m_generation;
    m_scope.spawn(loadTask(generation, path, box));
    return generation;
}

Co::Task<> DetailImageLoader::loadTask(qint64 generation, QString path, QSize box)
{
    auto job = [path, box, hook = m_beforeDecode] {
        if (hook)
            hook(path);
        return decode(path, box).value_or(QImage());
    };
    QImage image = co_await Co::runOn(*m_jobs, this, job);
    if (generation != m_generation)
        co_return; // a later page asked since
    emit loaded(generation, image);
}
