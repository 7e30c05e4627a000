#pragma once

#include "documents/DocumentsEntry.h"
#include "ui/detail/PhotoPagesSheet.h"

#include <QImage>

#include <memory>
#include <optional>
#include <vector>

/// Pages the photo detail view over the documents' files: pictures as
/// pictures, every other file as its text, its property list or a message.
/// Each page reads its file off the GUI thread when it is shown; a read that
/// ends after the operator has paged on is dropped.
class DocumentsDetailSheet final : public PhotoPagesSheet {
    Q_OBJECT
public:
    DocumentsDetailSheet(
        std::vector<DocumentsEntry> files, std::optional<int> presentedIndex, QWidget* parent = nullptr);

    /// The text on show for a file that is no picture; none while loading or for a picture.
    std::optional<QString> textContent() const;
    bool hasImage() const;

signals:
    /// The shown page's content has been read.
    void contentLoaded();

private:
    struct Pages {
        std::vector<DocumentsEntry> files;
        /// The page whose content below has been read; none while reading.
        std::optional<int> loadedIndex;
        std::optional<QImage> image;
        std::optional<QString> text;
    };

    DocumentsDetailSheet(std::shared_ptr<Pages> pages, std::optional<int> presentedIndex, QWidget* parent);
    static Source sourceFor(const std::shared_ptr<Pages>& pages);
    static QWidget* makePreview(const Pages& pages, int index);
    void load();

    std::shared_ptr<Pages> m_pages;
    quint64 m_generation = 0;
};
