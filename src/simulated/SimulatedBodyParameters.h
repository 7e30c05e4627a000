#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

/// What a simulated body is given in place of its own small scene and its
/// unthrottled cable, so that the program's whole road can be timed as a real
/// camera loads it: each shot's JPEG, taken from a file or a folder of them,
/// and the rate of the cable. `scripts/run --demo` reads them from
/// QUORVEX_SIMULATED_PHOTOS and QUORVEX_SIMULATED_CABLE_RATE.
struct SimulatedBodyParameters {
    /// The JPEG of shot `number` (from 1); empty: the body's own scene. The bytes
    /// of every shot are its own, even where the files repeat (see `numbered`).
    std::function<QByteArray(int number)> photo;
    /// The size of those photos, which the body reports in their object info.
    QSize imageSize;
    /// Bytes a second the body sends; 0: as fast as the host reads.
    qint64 cableBytesPerSecond = 0;

    /// `photos` names a JPEG file, or a folder whose JPEG files (by name) are
    /// taken in turn; `cableRate` is read by `bytesPerSecond`. An empty text asks
    /// for nothing; one that cannot be used is logged, and the body keeps its own.
    static SimulatedBodyParameters from(const QString& photos, const QString& cableRate);
    static SimulatedBodyParameters fromEnvironment();

    /// "40MB/s", "500kB/s", "1200B/s" (decimal units, any letter case) or a bare
    /// count of bytes a second; none for anything else, zero and negatives included.
    static std::optional<qint64> bytesPerSecond(const QString& text);

    /// `jpeg` with a comment that carries `number`, after its application segments:
    /// the same picture, and bytes no other shot has. `jpeg` itself when it is no JPEG.
    static QByteArray numbered(const QByteArray& jpeg, int number);
};
