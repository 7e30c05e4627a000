#include "compositing/OnnxFile.h"

#include <QFile>
#include <QFileInfo>

namespace OnnxFile {

std::expected<cv::dnn::Net, QString> read(const QString& path, const QString& what)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::unexpected(QStringLiteral("%1 is missing (%2)")
                                   .arg(what, path.isEmpty() ? QStringLiteral("no resources folder") : path));
    try {
        cv::dnn::Net net = cv::dnn::readNetFromONNX(QFile::encodeName(path).toStdString());
        if (net.empty())
            return std::unexpected(QStringLiteral("%1 is not usable (%2)").arg(what, path));
        return net;
    } catch (const cv::Exception&) {
        return std::unexpected(QStringLiteral("%1 cannot be read (%2)").arg(what, path));
    }
}

} // namespace OnnxFile
