#pragma once

#include <QDateTime>
#include <QString>

/// A byte count in 1000-based units as file sizes are shown ("1.5 MB"), in the
/// default locale.
QString formattedBytes(qint64 bytes);

/// Date and time in the medium styles of the default locale and the local time zone.
QString formattedMedium(const QDateTime& dateTime);
/// The date in the medium style and the time in the short style ("Mar 1, 2025, 10:15 AM" in en_US).
QString formattedMediumDateShortTime(const QDateTime& dateTime);
/// Date and time in the short styles of the default locale and the local time zone.
QString formattedShort(const QDateTime& dateTime);

/// Seconds as "M:SS" after rounding to the nearest second, halves away from
/// zero; no hour field (3725 gives "62:05"). Negative values keep their sign
/// in front ("-1:05"); values that are not finite or do not fit give "--:--".
QString formattedDuration(double seconds);
