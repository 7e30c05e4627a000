#pragma once

#include "foundation/PlatformImage.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <optional>

// What the tools share: one line on standard error when they fail, nothing
// of Qt's own chatter, no screen, and pictures read as the program reads them.
namespace ToolSupport {

inline void quietQt(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg) {
        const QByteArray line = message.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, line.size(), stderr);
    }
}

/// Before the application object: Qt's messages silenced (a missing runtime
/// folder, font notes) and the offscreen platform unless another is asked for.
inline void prepare()
{
    qInstallMessageHandler(quietQt);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

/// Writes "TOOL: message" and gives `code` to return from main().
inline int fail(const char* tool, const QString& message, int code = 1)
{
    const QByteArray line = QByteArray(tool) + ": " + message.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, line.size(), stderr);
    return code;
}

/// The picture in a file, upright; none when it cannot be read or decoded.
inline std::optional<QImage> readPicture(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    return PlatformImage::from(in.readAll());
}

} // namespace ToolSupport
