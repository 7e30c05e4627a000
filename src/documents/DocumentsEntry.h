#pragma once

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

/// One file or folder of the documents folder. `id` is new at every load, so
/// lists tell entries apart by it and never by path.
struct DocumentsEntry {
    DocumentsEntry(QString path, QString name, bool isDirectory, std::optional<qint64> fileSize,
        std::vector<DocumentsEntry> children = {})
        : id(QUuid::createUuid())
        , path(std::move(path))
        , name(std::move(name))
        , isDirectory(isDirectory)
        , fileSize(fileSize)
        , children(std::move(children))
    {
    }

    QUuid id;
    QString path;
    QString name;
    bool isDirectory;
    /// Bytes for a file (0 when unreadable); none for a folder.
    std::optional<qint64> fileSize;
    std::vector<DocumentsEntry> children;
};
