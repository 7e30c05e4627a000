#pragma once

#include <QString>

class QVBoxLayout;
class QWidget;

namespace ui {

/// A scrolling form filling `owner`; gives the column its groups go into.
QVBoxLayout* scrollingForm(QWidget* owner);
/// A titled group of rows: the header in capitals over a framed box, and a
/// caption footer when one is given. `rows` receives the box's layout.
QWidget* formGroup(const QString& header, QVBoxLayout*& rows, QWidget* parent, const QString& footer = {});

} // namespace ui
