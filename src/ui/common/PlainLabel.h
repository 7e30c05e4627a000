#pragma once

#include <QLabel>

namespace ui {

/// A label for text that comes from outside (server messages, log lines, file
/// and camera names): shown as typed, never interpreted as rich text.
inline QLabel* plainLabel(const QString& text, QWidget* parent = nullptr)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

} // namespace ui
