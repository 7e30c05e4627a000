#pragma once

#include "support/LogCapture.h"
#include "support/TemplateTestSupport.h"
#include "templates/VraxPreviewJob.h"

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace templatetest {

/// A throw-away shared VRAX root and resources folder, named to the program
/// through its environment for the life of the object.
class VraxTree {
public:
    VraxTree()
        : m_savedRoot(qgetenv("QUORVEX_VRAX_ROOT"))
        , m_savedResources(qgetenv("QUORVEX_RESOURCES"))
    {
        QDir().mkpath(root());
        QDir().mkpath(resources());
        qputenv("QUORVEX_VRAX_ROOT", root().toUtf8());
        qputenv("QUORVEX_RESOURCES", resources().toUtf8());
    }
    ~VraxTree()
    {
        // Renders still reading these files end first (and before the application does).
        VraxPreviewJob::pool().waitForDone();
        qputenv("QUORVEX_VRAX_ROOT", m_savedRoot);
        if (m_savedResources.isEmpty())
            qunsetenv("QUORVEX_RESOURCES");
        else
            qputenv("QUORVEX_RESOURCES", m_savedResources);
    }
    VraxTree(const VraxTree&) = delete;
    VraxTree& operator=(const VraxTree&) = delete;

    QString base() const { return m_dir.path(); }
    QString root() const { return m_dir.path() + QStringLiteral("/Shared/VRAX"); }
    QString resources() const { return m_dir.path() + QStringLiteral("/res"); }

    /// Writes `bytes` at `path` (absolute), making its folders.
    static QString write(const QString& path, const QByteArray& bytes = "x")
    {
        const QFileInfo info(path);
        return writeFile(info.path(), info.fileName(), bytes);
    }
    static QString mkdir(const QString& path)
    {
        EXPECT_TRUE(QDir().mkpath(path)) << path.toStdString();
        return path;
    }
    /// A PNG of one colour.
    static QString writePng(const QString& path, const QSize& size, const QColor& color)
    {
        QDir().mkpath(QFileInfo(path).path());
        QImage image(size, QImage::Format_ARGB32);
        image.fill(color);
        EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
        return path;
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_savedRoot;
    QByteArray m_savedResources;
};

/// Debug lines of the "vrax" category, captured while the object lives.
class VraxLog {
public:
    QStringList messages() { return m_capture.messages(QStringLiteral("vrax")); }

private:
    ptptest::LogCapture m_capture;
};

/// One layer element of `type` naming `path`, for bundler fixtures.
inline QByteArray layerXml(const char* type, const QString& path)
{
    return "  <layer type=\"" + QByteArray(type) + "\" frame=\"{{0, 0}, {1, 1}}\" zindex=\"1\"><filepath>"
        + path.toHtmlEscaped().toUtf8() + "</filepath></layer>\n";
}

/// A 100 x 100 template holding `layers`.
inline QByteArray documentXml(const QByteArray& layers)
{
    return "<layout size=\"{100, 100}\">\n" + layers + "</layout>\n";
}

} // namespace templatetest
