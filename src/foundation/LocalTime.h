#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

/// A camera's clock reading as a moment in the host's time zone. A reading
/// the summer-time change skips (a clock not put forward, 02:30 on the
/// night the clocks go from 02:00 to 03:00) has no local time of its own:
/// it is taken as that long after the day began, which is the moment such a
/// clock meant. Invalid only when the date or time is.
QDateTime localDateTime(QDate date, QTime time);
