#pragma once

#include "documents/DocumentsEntry.h"

#include <QString>

#include <expected>
#include <vector>

/// Reads the documents folder into a tree and deletes from it. Every call
/// blocks on the disk: the browser runs loads on a worker thread.
namespace DocumentsLoader {

/// The tree of Quorvex's own documents folder (Paths::documentsDirectory()),
/// never created here; missing or unreadable gives an empty tree.
std::vector<DocumentsEntry> loadDocumentsRoot();

/// The entries of `folder` without hidden items, sorted by the code points of
/// their composed names (case-sensitive, folders and files mixed), folders
/// loaded recursively. A symbolic link is listed as a file and never entered.
std::vector<DocumentsEntry> loadContents(const QString& folder);

/// Every file of a tree, depth first in list order, without the folders.
std::vector<DocumentsEntry> flatFiles(const std::vector<DocumentsEntry>& entries);

/// Removes the entry from the disk, a folder with everything in it. A link is
/// removed itself, never what it points to; the error says what was left.
std::expected<void, QString> deleteEntry(const DocumentsEntry& entry);

/// The name order of the listing: code points of the NFC forms.
bool nameLess(const QString& lhs, const QString& rhs);

} // namespace DocumentsLoader
