#pragma once

#include "support/LocaleTest.h"
#include "support/TestSupport.h"
#include "templates/VraxTemplateParser.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace templatetest {

/// Writes `bytes` to `dir/name` and returns the path.
inline QString writeFile(const QString& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    return path;
}

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The template in `document`, or a failed expectation.
inline std::optional<VraxTemplate> parsed(const QByteArray& document)
{
    auto result = VraxTemplateParser().parseData(document);
    if (!result) {
        ADD_FAILURE() << result.error().message().toStdString();
        return std::nullopt;
    }
    return std::move(*result);
}

/// A template document of one layer element with the given attributes and children.
inline QByteArray oneLayer(const QByteArray& attributes, const QByteArray& children)
{
    return "<layout size=\"{100, 100}\">\n    <layer " + attributes + ">\n" + children + "\n    </layer>\n</layout>\n";
}

using LocaleTest = testsupport::LocaleTest;

} // namespace templatetest

// Lets gtest print Qt strings.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
