/*
 * Turns one image into square PNG icons on disk. Two fixed tables name the files and pixel sizes:
 * the grouped one serves the export of selected sizes, the other the asset catalog folder with its
 * Contents.json. Both exports scale, encode in memory and write entry by entry, and go on after a
 * failed entry so that the report can list what went wrong. An unusable folder, or a bad base name
 * in the selected-size export, ends the work before any icon is written; a null image gives a
 * successful report with an empty message.
 */
#include "betatools/IconExport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace IconExport {

QString IconSize::filename(const QString& base) const
{
    return base + QLatin1Char('_') + id + QStringLiteral(".png");
}

const std::vector<IconGroup>& iconGroups()
{
    // The last number is the edge in pixels, the nominal size times the scale: 83.5 at @2x is 167.
    // The id is matched against the caller's selection and ends up in the file name, so it must be
    // unique across all groups; a repeated one would make two sizes write the same file. The order
    // here is also the order of writing and reporting.
    static const std::vector<IconGroup> groups{
        {"menubar", "Menu Bar",
            {{"18x18", "18×18 @1x", 18}, {"18x18@2x", "18×18 @2x", 36}, {"18x18@3x", "18×18 @3x", 54}}},
        {"ios", "iOS App Icon",
            {{"ios-40x40@2x", "40×40 @2x (Spotlight)", 80}, {"ios-40x40@3x", "40×40 @3x (Spotlight)", 120},
                {"ios-60x60@2x", "60×60 @2x (Home)", 120}, {"ios-60x60@3x", "60×60 @3x (Home)", 180},
                {"ios-76x76@2x", "76×76 @2x (iPad Home)", 152}, {"ios-83.5x83.5@2x", "83.5×83.5 @2x (iPad Pro)", 167},
                {"ios-1024x1024", "1024×1024 (App Store)", 1024}}},
        {"macos", "macOS App Icon",
            {{"mac-16x16", "16×16 @1x", 16}, {"mac-16x16@2x", "16×16 @2x", 32}, {"mac-32x32", "32×32 @1x", 32},
                {"mac-32x32@2x", "32×32 @2x", 64}, {"mac-128x128", "128×128 @1x", 128},
                {"mac-128x128@2x", "128×128 @2x", 256}, {"mac-256x256", "256×256 @1x", 256},
                {"mac-256x256@2x", "256×256 @2x", 512}, {"mac-512x512", "512×512 @1x", 512},
                {"mac-512x512@2x", "512×512 @2x", 1024}}},
    };
    return groups;
}

const std::vector<AppiconEntry>& appiconEntries()
{
    static const QString ios = QStringLiteral("ios");
    // The pixel count must equal size times scale, because the PNG is scaled to the one while
    // Contents.json declares the other two: 76x76 at 2x needs 152. Equal pixel counts are no
    // duplicates; 16x16 at 2x and 32x32 at 1x are both 32 pixels but fill different slots. The mac
    // rows have no platform.
    static const std::vector<AppiconEntry> entries{
        {"iphone-40x40@2x.png", "40x40", "2x", 80, "iphone", ios},
        {"iphone-40x40@3x.png", "40x40", "3x", 120, "iphone", ios},
        {"iphone-60x60@2x.png", "60x60", "2x", 120, "iphone", ios},
        {"iphone-60x60@3x.png", "60x60", "3x", 180, "iphone", ios},
        {"ipad-76x76@2x.png", "76x76", "2x", 152, "ipad", ios},
        {"ipad-83.5x83.5@2x.png", "83.5x83.5", "2x", 167, "ipad", ios},
        {"ios-1024x1024.png", "1024x1024", "1x", 1024, "universal", ios},
        {"mac-16x16.png", "16x16", "1x", 16, "mac", std::nullopt},
        {"mac-16x16@2x.png", "16x16", "2x", 32, "mac", std::nullopt},
        {"mac-32x32.png", "32x32", "1x", 32, "mac", std::nullopt},
        {"mac-32x32@2x.png", "32x32", "2x", 64, "mac", std::nullopt},
        {"mac-128x128.png", "128x128", "1x", 128, "mac", std::nullopt},
        {"mac-128x128@2x.png", "128x128", "2x", 256, "mac", std::nullopt},
        {"mac-256x256.png", "256x256", "1x", 256, "mac", std::nullopt},
        {"mac-256x256@2x.png", "256x256", "2x", 512, "mac", std::nullopt},
        {"mac-512x512.png", "512x512", "1x", 512, "mac", std::nullopt},
        {"mac-512x512@2x.png", "512x512", "2x", 1024, "mac", std::nullopt},
    };
    return entries;
}

std::optional<QString> baseNameProblem(const QString& base)
{
    // The base starts a file name that is joined to the chosen folder, so a separator such as in
    // "../logo" could lead the write elsewhere.
    if (base.contains(QLatin1Char('/')) || base.contains(QLatin1Char('\\')))
        return QStringLiteral("the base filename may not contain \"/\" or \"\\\"");
    if (base == QLatin1String(".") || base == QLatin1String(".."))
        return QStringLiteral("the base filename may not be \".\" or \"..\"");
    for (const QChar c : base) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("the base filename may not contain control characters");
    }
    // An empty base passes too and gives names such as "_18x18.png".
    return std::nullopt;
}

QImage resizeImage(const QImage& image, int pixels)
{
    if (image.isNull() || pixels < 1)
        return {};
    // The aspect ratio is not kept: a 200×100 picture at 36 pixels becomes 36×36 with its content
    // squeezed, neither cropped nor padded.
    return image.convertToFormat(QImage::Format_ARGB32)
        .scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QByteArray pngData(const QImage& image)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // An encoder failure discards the bytes written so far; both exports read an empty array as
    // the sign that this icon failed.
    if (!writer.write(image))
        return {};
    return bytes;
}

QString subfolderName(const QDateTime& now)
{
    // The C locale keeps the name independent of the user's language. It is only precise to the
    // second, so two exports within one second get the same folder name.
    return QStringLiteral("icons-") + QLocale::c().toString(now, QStringLiteral("yyMMdd-HHmmss"));
}

namespace {

/// Writes `bytes` to a new file in place of any file of that name; a link at
/// that name is replaced, never written through.
std::optional<QString> writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // The first step that fails stops the chain, and errorString() then describes it. Comparing
    // the length catches a short write, which would otherwise be committed as a damaged icon.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace

ExportReport exportIconSizes(const QImage& image, const QString& folder, bool createSubfolder, const QString& base,
    const QSet<QString>& selected, const QDateTime& now)
{
    if (image.isNull())
        return {{}, true, {}};
    if (auto problem = baseNameProblem(base))
        return {QStringLiteral("Error: ") + *problem, false, {}};
    if (!QFileInfo(folder).isDir())
        return {QStringLiteral("Error: Could not access folder"), false, {}};
    QString destination = folder;
    QString label = QFileInfo(folder).fileName() + QLatin1Char('/');
    if (createSubfolder) {
        const QString name = subfolderName(now);
        destination = QDir(folder).filePath(name);
        // mkpath() also succeeds when the folder exists already, so a repeated name is no error;
        // icons of the same name in it are replaced.
        if (!QDir().mkpath(destination))
            return {QStringLiteral("Error: Could not create folder — %1").arg(QStringLiteral("cannot create ") + name),
                false, {}};
        label = name + QLatin1Char('/');
    }
    QStringList saved;
    QStringList failed;
    for (const IconGroup& group : iconGroups()) {
        for (const IconSize& size : group.sizes) {
            // The loop runs over the table and not over the selection, so unknown ids are ignored.
            // An empty selection writes no icon and still counts as a success.
            if (!selected.contains(size.id))
                continue;
            const QString name = size.filename(base);
            // Each size is scaled from the full image, never from a smaller icon, so losses do not
            // add up.
            const QByteArray png = pngData(resizeImage(image, size.pixels));
            if (png.isEmpty()) {
                failed << name + QStringLiteral(": resize failed");
                continue;
            }
            if (auto error = writeFile(QDir(destination).filePath(name), png))
                failed << name + QStringLiteral(": ") + *error;
            else
                saved << name;
        }
    }
    // One failure is enough to make the report unsuccessful, but the icons already saved stay:
    // three written and one failed gives "Saved 3, failed 1:" and the failed name with its reason.
    if (failed.isEmpty())
        return {QStringLiteral("Saved %1 icon(s) to %2\n").arg(saved.size()).arg(label) + saved.join(QLatin1Char('\n')),
            true, destination};
    return {
        QStringLiteral("Saved %1, failed %2:\n").arg(saved.size()).arg(failed.size()) + failed.join(QLatin1Char('\n')),
        false, destination};
}

bool appiconsetExists(const QString& folder)
{
    const QFileInfo info(QDir(folder).filePath(QString::fromLatin1(kAppiconsetName)));
    // exists() follows links and is false for one whose target is gone; isSymLink() catches that
    // case, since the export would remove such a link as well.
    return info.exists() || info.isSymLink();
}

QByteArray contentsJson(const std::vector<AppiconEntry>& written)
{
    QJsonArray images;
    for (const AppiconEntry& entry : written) {
        QJsonObject image{
            {"filename", entry.filename}, {"idiom", entry.idiom}, {"scale", entry.scale}, {"size", entry.size}};
        // Without a platform the key is left out altogether, not written as null.
        if (entry.platform)
            image.insert(QStringLiteral("platform"), *entry.platform);
        images.append(image);
    }
    const QJsonObject root{{"images", images}, {"info", QJsonObject{{"author", "xcode"}, {"version", 1}}}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

ExportReport exportAppiconset(const QImage& image, const QString& folder)
{
    if (image.isNull())
        return {{}, true, {}};
    if (!QFileInfo(folder).isDir())
        return {QStringLiteral("Error: Could not access folder"), false, {}};
    namespace fs = std::filesystem;
    const QString setPath = QDir(folder).filePath(QString::fromLatin1(kAppiconsetName));
    // Going through UTF-16 keeps letters outside ASCII intact whatever the local narrow encoding
    // is.
    const fs::path path(setPath.toStdU16String());
    std::error_code error;
    // Looks at the entry itself and not at a link's target, so a dangling link counts as found and
    // is removed. A missing path may set the error as well as the type, which is why that case
    // clears it below.
    const fs::file_status found = fs::symlink_status(path, error);
    if (found.type() == fs::file_type::not_found)
        error.clear(); // no earlier set: the usual first export
    else if (!error)
        fs::remove_all(path, error); // takes a link away itself, never entering what it points to
    // The old set is gone as a whole by now, so no stale icons remain beside the new ones. If the
    // check or the removal failed, creation is skipped and the first error is the one reported.
    if (!error)
        fs::create_directories(path, error);
    if (error)
        return {QStringLiteral("Error: ") + QString::fromLocal8Bit(error.message().c_str()), false, {}};
    std::vector<AppiconEntry> written;
    QStringList errors;
    for (const AppiconEntry& entry : appiconEntries()) {
        const QByteArray png = pngData(resizeImage(image, entry.pixels));
        if (png.isEmpty()) {
            errors << entry.filename + QStringLiteral(": resize failed");
            continue;
        }
        if (auto failure = writeFile(QDir(setPath).filePath(entry.filename), png)) {
            errors << entry.filename + QStringLiteral(": ") + *failure;
            continue;
        }
        // Reached only when the PNG is on disk, so Contents.json does not list an icon that
        // failed.
        written.push_back(entry);
    }
    // Written last, because the list of icons is complete only after the loop. A failure here
    // counts as one more error and leaves the PNG files in place.
    if (auto failure = writeFile(QDir(setPath).filePath(QStringLiteral("Contents.json")), contentsJson(written)))
        errors << QStringLiteral("Contents.json: ") + *failure;
    // With all 17 entries written the report is a success; 16 written and one failed gives
    // "Created with 16 icons, 1 errors:", unsuccessful but still with the path of the set.
    if (errors.isEmpty())
        return {QStringLiteral("Created AppIcon.appiconset with %1 icon(s)").arg(written.size()), true, setPath};
    return {QStringLiteral("Created with %1 icons, %2 errors:\n").arg(written.size()).arg(errors.size())
            + errors.join(QLatin1Char('\n')),
        false, setPath};
}

} // namespace IconExport
