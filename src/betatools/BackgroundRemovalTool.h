#pragma once

#include "betatools/IconExport.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

#include <optional>

/// The background removal tool without its page: the picked picture, the
/// cut-out from the compositing library's remover (on a worker thread), its
/// black-and-white form, the PNG bytes a save writes, and the status line.
class BackgroundRemovalTool final : public QObject {
    Q_OBJECT
public:
    explicit BackgroundRemovalTool(QString modelPath = {}, QObject* parent = nullptr);

    /// Reads and decodes the file and starts the removal; on failure only the
    /// status changes ("Error: Could not load image").
    void loadImage(const QString& path);
    /// Starts a removal of `image`; a removal still running for an earlier
    /// picture is dropped when it ends.
    void processImage(const QImage& image);
    void setConvertToBlackAndWhite(bool on);
    /// Writes the PNG; refuses when there are no PNG bytes. Sets the status.
    bool savePNG(const QString& path);

    ExportReport exportIconSizes(
        const QString& folder, bool createSubfolder, const QString& base, const QSet<QString>& selected);
    ExportReport exportAppiconset(const QString& folder);

    const QImage& sourceImage() const { return m_source; }
    const QImage& resultImage() const { return m_result; }
    const QByteArray& resultPNGData() const { return m_resultPNG; }
    bool isProcessing() const { return m_processing; }
    bool convertToBlackAndWhite() const { return m_blackAndWhite; }
    const QString& statusMessage() const { return m_status; }
    /// False when the status reports a failure (shown in red).
    bool statusOk() const { return m_statusOk; }

    /// Luma (Rec. 709) of every pixel with its alpha kept; same size. Null for a null image.
    static QImage convertToMono(const QImage& image);

signals:
    void changed();

private:
    void setStatus(const QString& message, bool ok);
    void setResult(const QImage& image);

    QString m_modelPath;
    QImage m_source;
    QImage m_removed;
    QImage m_result;
    QByteArray m_resultPNG;
    bool m_processing = false;
    bool m_blackAndWhite = false;
    QString m_status;
    bool m_statusOk = true;
    quint64 m_generation = 0;
};
