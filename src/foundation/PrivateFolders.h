#pragma once

#include <QString>
#include <QStringList>

/// What the program writes is about its customers (photos, codes, e-mail
/// addresses, the upload key): nothing it makes is open to the other users of
/// the computer, whatever the umask it was started with.
namespace PrivateFolders {

/// From here on this process makes folders 0700 and files 0600 (umask 077).
/// The first thing the program does, before it makes any file.
void restrictNewFiles();

/// Narrows to 0700 the program's own folders that an earlier run (or an older
/// release) left open to others: the documents folder, the program's folders
/// for settings, data and caches, and the folders directly inside each. Files
/// are left as they are (a private folder closes them), and so are links and
/// anything of another user. Gives the folders narrowed.
QStringList narrowOwnFolders();

} // namespace PrivateFolders
