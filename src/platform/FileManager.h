#pragma once

#include <QStringList>

#include <functional>

class QObject;

/// The desktop's file manager.
namespace FileManager {

/// Whether a file manager took the files.
using Done = std::function<void(bool shown)>;

/// Shows the files selected in the file manager (org.freedesktop.FileManager1 on the
/// session bus), or opens their folder in the application the desktop names for
/// folders (xdg-open) when no file manager answers on the bus. Returns at once;
/// `done` follows on `context`'s thread, false when neither is there (a desktop
/// without a file manager), and never once `context` is gone.
void reveal(const QStringList& paths, QObject* context, Done done);

} // namespace FileManager
