#pragma once

#include <QDir>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

namespace videocameratest {

/// Saves what `widget` shows as screenshots/<name>.png in the test's build folder.
inline void screenshot(QWidget& widget, const QString& name)
{
    const QString folder = QDir::current().filePath(QStringLiteral("screenshots"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

} // namespace videocameratest
