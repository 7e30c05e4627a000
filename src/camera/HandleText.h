#pragma once

#include <QList>
#include <QString>

#include <cstdint>

// How lists of object handles appear in status texts and log lines.
namespace HandleText {

/// ["0x00000012", "0x00000013"]: quoted handles in brackets, "[]" when empty.
QString quotedList(const QList<std::uint32_t>& handles);

/// 0x00000012, 0x00000013: the handles joined by a comma and a blank.
QString plainList(const QList<std::uint32_t>& handles);

} // namespace HandleText
