#pragma once

#include "media/folders/FolderFiles.h"
#include "ui/folders/FileRowList.h"

#include <QSet>
#include <QWidget>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FolderListing;
class PhotoFilePages;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace ui {
class FolderEmptyState;
}

/// The session folder and the two done folders as lists of photos: loaded
/// off the GUI thread each time the list comes on screen and after each
/// confirmed action, with a count header, the rows and a button bar.
class FolderListView final : public QWidget {
    Q_OBJECT
public:
    enum class Kind { sessions, doneUpload, doneSftp };

    struct Config {
        Kind kind = Kind::sessions;
        /// The folder listed: the session folder, or the done folder the destination really uses.
        std::function<QString()> folder;
        /// Moves a done photo and its sidecar back into the queue; false when it stayed.
        std::function<bool(const QString& photo)> reupload;
        /// After photos were deleted (the queue recounts its done folder).
        std::function<void()> afterDelete;
        /// Photos a running capture session still holds: never deleted from here.
        std::function<QSet<QString>()> heldPhotos;
    };

    explicit FolderListView(Config config, QWidget* parent = nullptr);
    ~FolderListView() override;

    /// A load has arrived since the view came on screen.
    bool hasLoaded() const { return m_loaded; }
    bool isShowingEmptyState() const;
    QString headerText() const;
    FileRowList* list() const { return m_list; }
    QList<QPushButton*> barButtons() const;

    void reload();
    void openDetails(int row);
    void revealInFileManager(int row);
    void requestDelete(int row);
    void requestReupload(int row);
    void requestDeleteAll();
    void requestReuploadAll();

signals:
    void reloaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    /// A listing made ready for the list, off the GUI thread (shared: the listing is copied as a whole).
    struct Prepared {
        std::shared_ptr<std::vector<FolderFileItem>> items;
        std::shared_ptr<FileRowModel::Prepared> rows;
    };
    static std::any prepare(std::vector<FolderFileItem>& items);
    void take(Prepared& prepared);
    void styleButtons();
    void showMenu(int row, const QPoint& globalPos);
    std::optional<int> rowOf(const QString& photoPath) const;
    QString deleteItems(const std::vector<FolderFileItem>& items);
    void reportProblems(const QString& problems);

    Config m_config;
    std::vector<FolderFileItem> m_items;
    bool m_loaded = false;
    FolderListing* m_listing;
    QStackedWidget* m_stack;
    ui::FolderEmptyState* m_empty;
    QWidget* m_content;
    QLabel* m_header;
    FileRowList* m_list;
    QPushButton* m_reuploadAll = nullptr;
    QPushButton* m_deleteAll = nullptr;
    std::unique_ptr<PhotoFilePages> m_pages;
};
