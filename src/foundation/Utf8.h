#pragma once

#include <QByteArray>
#include <QStringView>

/// Appends the UTF-8 bytes of `text` (the text parts of request bodies).
/// Appends nothing when the text holds a lone surrogate, which has no UTF-8 form.
void appendUtf8(QByteArray& data, QStringView text);
