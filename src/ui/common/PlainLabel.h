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

/// A tool tip for outside text: Qt takes a tip that looks like markup as
/// rich text, so the text goes escaped into a paragraph of its own.
inline QString plainToolTip(const QString& text)
{
    if (text.isEmpty())
        return text;
    return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text.toHtmlEscaped());
}

} // namespace ui
