#include "support/QREncode.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace testsupport {

QImage qrencode(const QByteArray& text, int moduleSize)
{
    QProcess process;
    process.start(QStringLiteral("qrencode"),
        {QStringLiteral("-8"), QStringLiteral("-s"), QString::number(moduleSize), QStringLiteral("-m"),
            QStringLiteral("4"), QStringLiteral("-o"), QStringLiteral("-")});
    if (!process.waitForStarted()) {
        ADD_FAILURE() << "qrencode is missing (scripts/install-deps installs it)";
        return {};
    }
    process.write(text);
    process.closeWriteChannel();
    process.waitForFinished();
    return QImage::fromData(process.readAllStandardOutput(), "PNG");
}

} // namespace testsupport
