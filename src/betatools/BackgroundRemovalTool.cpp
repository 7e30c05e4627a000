/*
 * Removes the background of one picture at a time and keeps the outcome ready for saving and
 * export. A load decodes the file and starts the removal on a worker thread; the finish handler,
 * back on this object's thread, stores the cut-out and makes the current result and its PNG bytes
 * from it. The black-and-white switch rebuilds that result from the stored cut-out, and saves and
 * exports use whichever result is current. A generation counter tells a late removal from the
 * newest one.
 */
#include "betatools/BackgroundRemovalTool.h"

#include "compositing/BackgroundRemover.h"
#include "foundation/PlatformImage.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

BackgroundRemovalTool::BackgroundRemovalTool(QString modelPath, QObject* parent)
    : QObject(parent)
    , m_modelPath(modelPath.isEmpty() ? SegmentationModel::defaultPath() : std::move(modelPath))
{
}

void BackgroundRemovalTool::setStatus(const QString& message, bool ok)
{
    m_status = message;
    m_statusOk = ok;
}

void BackgroundRemovalTool::setResult(const QImage& image)
{
    // The image and its PNG bytes are replaced together, so a save writes the same picture that
    // the exports scale.
    m_result = image;
    m_resultPNG = IconExport::pngData(image);
}

void BackgroundRemovalTool::loadImage(const QString& path)
{
    QFile file(path);
    QImage image;
    if (file.open(QIODevice::ReadOnly))
        image = PlatformImage::from(file.readAll()).value_or(QImage());
    // An unreadable file and bytes that do not decode both arrive here as a null image; the
    // earlier picture, its result and a running removal stay as they were.
    if (image.isNull()) {
        setStatus(QStringLiteral("Error: Could not load image"), false);
        emit changed();
        return;
    }
    m_source = image;
    m_result = {};
    m_resultPNG.clear();
    setStatus({}, true);
    processImage(image);
}

void BackgroundRemovalTool::processImage(const QImage& image)
{
    m_processing = true;
    m_blackAndWhite = false;
    setStatus({}, true);
    // Two quick starts from 0 give their handlers 1 and 2; m_generation is then 2, so only the
    // second handler may touch the state.
    const quint64 generation = ++m_generation;
    auto* watcher = new QFutureWatcher<std::expected<QImage, BackgroundRemoverError>>(this);
    // Connected before setFuture(), so that even a removal that ends at once is noticed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        // Comes before the generation check, so that the watcher of a stale removal is freed too.
        watcher->deleteLater();
        // A picture picked meanwhile has its own removal running: this result is stale.
        if (generation != m_generation)
            return;
        const auto outcome = watcher->result();
        m_processing = false;
        if (outcome) {
            m_removed = *outcome;
            setResult(m_removed);
            setStatus({}, true);
        } else {
            setStatus(QStringLiteral("Error: ") + outcome.error().message(), false);
        }
        emit changed();
    });
    // The worker gets its own copies of the image and the path and reads no member, so it needs no
    // lock.
    const QString model = m_modelPath;
    watcher->setFuture(QtConcurrent::run([image, model] { return BackgroundRemover::removeBackground(image, model); }));
    emit changed();
}

void BackgroundRemovalTool::setConvertToBlackAndWhite(bool on)
{
    m_blackAndWhite = on;
    if (m_removed.isNull()) {
        emit changed();
        return;
    }
    // Both directions start from the cut-out and not from m_result, so switching back restores the
    // colours exactly.
    if (on) {
        const QImage mono = convertToMono(m_removed);
        if (!mono.isNull())
            setResult(mono);
    } else {
        setResult(m_removed);
    }
    emit changed();
}

bool BackgroundRemovalTool::savePNG(const QString& path)
{
    // Never an empty file announced as saved.
    if (m_resultPNG.isEmpty()) {
        setStatus(QStringLiteral("Error: There is no PNG to save"), false);
        emit changed();
        return false;
    }
    QSaveFile file(path);
    // The target is replaced only by commit(); a failed or short write leaves an existing file as
    // it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(m_resultPNG) != m_resultPNG.size() || !file.commit()) {
        setStatus(QStringLiteral("Error: ") + file.errorString(), false);
        emit changed();
        return false;
    }
    setStatus(QStringLiteral("Saved to ") + QFileInfo(path).fileName(), true);
    emit changed();
    return true;
}

ExportReport BackgroundRemovalTool::exportIconSizes(
    const QString& folder, bool createSubfolder, const QString& base, const QSet<QString>& selected)
{
    if (m_result.isNull())
        return {};
    ExportReport report = IconExport::exportIconSizes(m_result, folder, createSubfolder, base, selected);
    setStatus(report.message, report.ok);
    emit changed();
    return report;
}

ExportReport BackgroundRemovalTool::exportAppiconset(const QString& folder)
{
    if (m_result.isNull())
        return {};
    ExportReport report = IconExport::exportAppiconset(m_result, folder);
    setStatus(report.message, report.ok);
    emit changed();
    return report;
}

QImage BackgroundRemovalTool::convertToMono(const QImage& image)
{
    if (image.isNull())
        return {};
    // ARGB32 gives the 32-bit pixels the QRgb cast below relies on, with colours not multiplied by
    // alpha.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            // The weights add up to 1, so white stays 255; pure red gives 0.2126 × 255 = 54.2,
            // rounded to 54.
            const int luma = qBound(0, qRound(0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p)), 255);
            line[x] = qRgba(luma, luma, luma, qAlpha(p));
        }
    }
    return out;
}
