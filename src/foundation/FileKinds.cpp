/*
 * Sorts paths into pictures, videos and other files by the ending of their name. The two tests and
 * the icon choice share pathExtension, whose result is lower-cased, so every table key must be
 * lower-case too. Only the icon choice looks at the disk, to tell folders from files.
 */
#include "foundation/FileKinds.h"

#include <QFileInfo>

namespace FileKinds {

const QSet<QString>& imageExtensions()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QSet<QString> set{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
        QStringLiteral("heic"), QStringLiteral("gif"), QStringLiteral("tiff"), QStringLiteral("bmp"),
        QStringLiteral("webp")};
    return set;
}

const QSet<QString>& videoExtensions()
{
    static const QSet<QString> set{
        QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("avi")};
    return set;
}

QString pathExtension(const QString& path)
{
    QStringView name(path);
    // Without this, "/a/b.png/" would leave an empty last component.
    while (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    // With no slash, lastIndexOf gives -1 and the name is kept from 0.
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot marks a hidden file, not an extension.
    if (dot <= 0)
        return {};
    // "a.tar.GZ" gives "gz"; a name that ends in its dot gives "".
    return name.mid(dot + 1).toString().toLower();
}

bool isImageFile(const QString& path)
{
    return imageExtensions().contains(pathExtension(path));
}

bool isVideoFile(const QString& path)
{
    return videoExtensions().contains(pathExtension(path));
}

QString fileIcon(const QString& path)
{
    // The item's own kind, as the documents' tree takes it: a link to a folder is no folder there.
    if (const QFileInfo info(path); info.isDir() && !info.isSymLink())
        return QStringLiteral("folder.fill");
    // Reached by a link to a folder as well, which is then judged by its name.
    static const QHash<QString, QString> byExtension{
        {QStringLiteral("jpg"), QStringLiteral("photo")},
        {QStringLiteral("jpeg"), QStringLiteral("photo")},
        {QStringLiteral("png"), QStringLiteral("photo")},
        {QStringLiteral("heic"), QStringLiteral("photo")},
        {QStringLiteral("gif"), QStringLiteral("photo")},
        {QStringLiteral("tiff"), QStringLiteral("photo")},
        {QStringLiteral("plist"), QStringLiteral("doc.text")},
        {QStringLiteral("xml"), QStringLiteral("doc.text")},
        {QStringLiteral("json"), QStringLiteral("curlybraces")},
        {QStringLiteral("pdf"), QStringLiteral("doc.richtext")},
        {QStringLiteral("mov"), QStringLiteral("film")},
        {QStringLiteral("mp4"), QStringLiteral("film")},
        {QStringLiteral("m4v"), QStringLiteral("film")},
    };
    return byExtension.value(pathExtension(path), QStringLiteral("doc"));
}

} // namespace FileKinds
