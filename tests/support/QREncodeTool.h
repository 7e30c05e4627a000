#pragma once

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QStringList>

namespace testsupport {

/// `text` as a QR code made by the qrencode tool, an encoder independent of
/// ours: `moduleSize` pixels a module, four modules of quiet zone. A null
/// image when the tool is missing. For programs outside the test framework;
/// tests call `qrencode`, which fails the test then.
inline QImage qrencodeTool(const QByteArray& text, int moduleSize = 5)
{
    QProcess process;
    process.start(QStringLiteral("qrencode"),
        {QStringLiteral("-8"), QStringLiteral("-s"), QString::number(moduleSize), QStringLiteral("-m"),
            QStringLiteral("4"), QStringLiteral("-o"), QStringLiteral("-")});
    if (!process.waitForStarted())
        return {};
    process.write(text);
    process.closeWriteChannel();
    process.waitForFinished();
    return QImage::fromData(process.readAllStandardOutput(), "PNG");
}

} // namespace testsupport
