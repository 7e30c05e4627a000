#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

/// The template set a photo is composited onto: its name and where its
/// pictures come from. The screen reads them from the image cache; a tool or
/// a test from files.
struct CompositingTemplate {
    QString subfolder;
    QString title;
    using ImageSource = std::function<std::optional<QImage>(const QString& key)>;
    /// The set's picture under a key ("bglandscape", "overlayportrait", ...),
    /// none when the set has none. Called off the GUI thread (a set's pictures
    /// are print-sized): it must touch nothing but files and its own copies.
    ImageSource image;

    /// The title, or the sub-folder name when it has none.
    QString resolvedTitle() const { return title.isEmpty() ? subfolder : title; }

    /// The background and overlay keys for a photo of `pixels`: landscape
    /// when it is wider than high, portrait otherwise (a square too).
    static QString backgroundKey(QSize pixels)
    {
        return pixels.height() < pixels.width() ? QStringLiteral("bglandscape") : QStringLiteral("bgportrait");
    }
    static QString overlayKey(QSize pixels)
    {
        return pixels.height() < pixels.width() ? QStringLiteral("overlaylandscape")
                                                : QStringLiteral("overlayportrait");
    }
};
