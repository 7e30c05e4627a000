#pragma once

#include <QString>

/// Where Quorvex keeps its files on Linux. Every folder is created on demand
/// by the caller that writes into it, except where a function says otherwise.
namespace Paths {

/// The documents folder: $QUORVEX_HOME, else ~/Documents/Quorvex.
QString documentsDirectory();

/// A sub-folder of the documents folder ("Logs", "Sessions", ...).
QString documentsSubfolder(const QString& name);

/// The documents folder's private area, ".work" in it: files of work under
/// way (composites being handed off), which no earlier run's leftovers may
/// outlive. Created with mode 0700; empty when it cannot be made private.
QString workDirectory();

/// $XDG_CACHE_HOME/Quorvex.
QString cachesDirectory();

/// $XDG_CONFIG_HOME/Quorvex: the defaults store lives here.
QString configDirectory();

/// $XDG_DATA_HOME/Quorvex: the program's own data (known SSH host keys, scratch).
QString dataDirectory();

/// The private camera scratch folder, $XDG_DATA_HOME/Quorvex/Scratch, created with mode 0700.
QString scratchDirectory();

/// The shared root of the VRAX template system: $QUORVEX_VRAX_ROOT, else /home/Shared/Vantrell/VRAX.
QString vraxRoot();

/// The program's read-only resources: $QUORVEX_RESOURCES, else share/quorvex
/// beside the binary's folder (<prefix>/share/quorvex). Empty when that folder
/// does not exist.
QString resourcesDirectory();

/// Where resourcesDirectory() looks, whether or not that folder exists; empty
/// without $QUORVEX_RESOURCES before the application object exists.
QString resourcesLocation();

/// Runtime directory for sockets and locks: $XDG_RUNTIME_DIR, else the
/// private folder "Runtime" in dataDirectory(). Empty when that folder
/// cannot be made private to this user (see privateFolder).
QString runtimeDirectory();

/// The runtime folder used without $XDG_RUNTIME_DIR, unchecked.
QString fallbackRuntimeDirectory();

/// `path` as a folder only this user may use: made with mode 0700 when
/// missing, tightened to 0700 when it is ours but open to others. Empty when it
/// cannot be made, is not a folder (a symbolic link included) or belongs to
/// another user.
QString privateFolder(const QString& path);

/// The application id used for the journal, the desktop file and the single-instance socket.
inline constexpr const char* kApplicationId = "org.quorvex.Quorvex";

} // namespace Paths
