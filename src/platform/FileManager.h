#pragma once

#include <QStringList>

/// The desktop's file manager.
namespace FileManager {

/// Shows the files selected in the file manager (org.freedesktop.FileManager1),
/// or opens their folder when no file manager answers on the session bus.
/// Returns false when neither worked.
bool reveal(const QStringList& paths);

} // namespace FileManager
