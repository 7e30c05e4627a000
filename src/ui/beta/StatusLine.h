#pragma once

#include <QLabel>

namespace ui {

/// A tool page's result line: selectable plain text, red for a failure and
/// green otherwise, by what the tool says happened, never by the words in it.
inline void showStatus(QLabel* label, const QString& text, bool ok)
{
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    label->setText(text);
    label->setStyleSheet(ok ? QStringLiteral("color: #1e8c3a;") : QStringLiteral("color: #d0312d;"));
    label->setVisible(!text.isEmpty());
}

} // namespace ui
