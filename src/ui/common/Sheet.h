#pragma once

#include <QDialog>
#include <QVBoxLayout>

namespace ui {

/// Makes `sheet` a sheet of the compositing kind: its title, at least 720 by
/// 600 pixels, 960 by 760 to begin with, and a column whose regions touch
/// (dividers separate them). Returns the column.
inline QVBoxLayout* sheetColumn(QDialog* sheet, const QString& title)
{
    sheet->setWindowTitle(title);
    sheet->setMinimumSize(720, 600);
    sheet->resize(960, 760);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

} // namespace ui
