#pragma once

#include "ptp/PTPContainer.h"
#include "ptp/PTPTransport.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QStringList>

namespace ptptest {

/// A recorded file of tests/fixtures/ptp-real as bytes (its hex pairs decoded).
inline QByteArray recorded(const QString& file)
{
    return QByteArray::fromHex(testsupport::readFixture(QStringLiteral("ptp-real/") + file));
}

/// The dataset of a recorded data phase: its container checked and its header taken off.
inline QByteArray recordedDataPhase(const QString& name)
{
    return PTPContainer::takeDataPayload(recorded(name + QStringLiteral(".hex")), PTPTransport::kMaxDataInBytes)
        .value_or(QByteArray());
}

/// The interpretation lines recorded with a data phase (comment lines left out).
inline QStringList recordedExpectation(const QString& name)
{
    QStringList lines;
    for (const QByteArray& line :
        testsupport::readFixture(QStringLiteral("ptp-real/") + name + QStringLiteral(".expected.txt")).split('\n')) {
        if (!line.startsWith('#') && !line.trimmed().isEmpty())
            lines.append(QString::fromUtf8(line));
    }
    return lines;
}

/// Every recorded file name without its extensions ("canon-eos60d-getevent-164").
inline QStringList recordedNames(const QString& infix)
{
    QStringList names;
    for (const QString& file :
        QDir(testsupport::fixturePath(QStringLiteral("ptp-real"))).entryList({QStringLiteral("*.hex")})) {
        if (!file.contains(QStringLiteral(".cmd.")) && !file.contains(QStringLiteral(".resp.")) && file.contains(infix))
            names.append(file.chopped(4));
    }
    return names;
}

} // namespace ptptest
