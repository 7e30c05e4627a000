#pragma once

class QWidget;

namespace ui {

/// Whether keys typed into `widget` edit text there (line edits, spin boxes,
/// editable text areas and combo boxes), so an editor's key filter leaves them alone.
bool editsText(const QWidget* widget);

} // namespace ui
