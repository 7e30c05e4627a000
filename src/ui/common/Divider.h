#pragma once

#include <QFrame>

namespace ui {

/// A thin horizontal line between the regions of a sheet.
inline QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace ui
