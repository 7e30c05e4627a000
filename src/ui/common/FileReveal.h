#pragma once

#include <QStringList>

class QWidget;

namespace ui {

/// Shows `paths` selected in the desktop's file manager, without waiting for it.
/// Where there is none, says so in a sheet over `from`, with the paths to select
/// and a button that copies them.
void revealInFileManager(QWidget* from, const QStringList& paths);

} // namespace ui
