#pragma once

#include <QDateTime>
#include <QImage>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

/// What an export did, for the tool's status line. `ok` is false when
/// anything failed, whatever the text says: the line's colour follows it.
struct ExportReport {
    QString message;
    bool ok = true;
    /// The folder written into, to show in the file manager; empty when nothing was written.
    QString destination;
};

/// Square PNG icons from the background removal tool's result.
namespace IconExport {

struct IconSize {
    QString id;
    QString label;
    int pixels;
    /// base + "_" + id + ".png".
    QString filename(const QString& base) const;
};

struct IconGroup {
    QString id;
    QString title;
    std::vector<IconSize> sizes;
};

/// Menu bar, iOS and macOS icon sizes, in the order they are offered.
const std::vector<IconGroup>& iconGroups();

struct AppiconEntry {
    QString filename;
    QString size;
    QString scale;
    int pixels;
    QString idiom;
    std::optional<QString> platform;
};

/// The 17 images of an app icon set.
const std::vector<AppiconEntry>& appiconEntries();

inline constexpr const char* kAppiconsetName = "AppIcon.appiconset";

/// Null when the base name could reach outside the chosen folder (a path
/// separator, "." or "..") or holds control characters; else the reason text.
std::optional<QString> baseNameProblem(const QString& base);

/// `image` stretched to n x n pixels, ARGB32 with alpha, smooth scaling;
/// null for a null image or n < 1.
QImage resizeImage(const QImage& image, int pixels);

/// PNG bytes of the image; empty when it cannot be encoded.
QByteArray pngData(const QImage& image);

/// "icons-" + yyMMdd-HHmmss of `now`.
QString subfolderName(const QDateTime& now);

/// Writes the ticked sizes into `folder` (or a new time-stamped subfolder of it).
ExportReport exportIconSizes(const QImage& image, const QString& folder, bool createSubfolder, const QString& base,
    const QSet<QString>& selected, const QDateTime& now = QDateTime::currentDateTime());

/// True when `folder` already holds something named AppIcon.appiconset (a link included).
bool appiconsetExists(const QString& folder);

/// Replaces `folder`/AppIcon.appiconset with the 17 PNGs and Contents.json.
/// An existing set is removed first (a link at that name is removed itself,
/// never followed); the caller asks the operator before.
ExportReport exportAppiconset(const QImage& image, const QString& folder);

/// The Contents.json of the written entries.
QByteArray contentsJson(const std::vector<AppiconEntry>& written);

} // namespace IconExport
