/*
 * Looks for the tool on the PATH before handing the encoding over.
 */
#include "support/QREncode.h"

#include "support/QREncodeTool.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

namespace testsupport {

QImage qrencode(const QByteArray& text, int moduleSize)
{
    if (QStandardPaths::findExecutable(QStringLiteral("qrencode")).isEmpty()) {
        // Non-fatal, so the calling test runs on with the null image.
        ADD_FAILURE() << "qrencode is missing (scripts/install-deps installs it)";
        return {};
    }
    return qrencodeTool(text, moduleSize);
}

} // namespace testsupport
