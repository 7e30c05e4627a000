/*
 * Searches the tree's own source files for a regular expression, one line at a time, and reports
 * where it matched. The walk takes in subfolders and passes over one file, and the result goes
 * back by value, with nothing kept between calls.
 */
#pragma once

#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace sourcescan {

struct Found {
    int filesRead = 0;
    QStringList places; ///< "src/x.cpp:12: text"
};

/// Every line of the program's own sources (src/ and bench/, headers and
/// sources) that matches `pattern`, except in the file `definition`
/// (relative to the tree's root).
inline Found linesMatching(const QRegularExpression& pattern, const QString& definition)
{
    const QDir root(testsupport::fixturePath(QStringLiteral("../..")));
    // Canonical on both sides, because the root is reached through ../.. and plain paths to one
    // file could differ as text.
    const QString skipped = QFileInfo(root.filePath(definition)).canonicalFilePath();
    Found found;
    for (const char* folder : {"src", "bench"}) {
        QDirIterator it(root.filePath(QLatin1StringView(folder)), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
            QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (QFileInfo(file).canonicalFilePath() == skipped)
                continue;
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            // Counts opened files only, so that no matches can be told from nothing scanned.
            ++found.filesRead;
            int line = 0;
            while (!f.atEnd()) {
                ++line;
                const QString text = QString::fromUtf8(f.readLine());
                // Only the first match in a line is recorded.
                if (const auto match = pattern.match(text); match.hasMatch()) {
                    found.places
                        << QStringLiteral("%1:%2: %3").arg(root.relativeFilePath(file)).arg(line).arg(match.captured());
                }
            }
        }
    }
    return found;
}

} // namespace sourcescan
