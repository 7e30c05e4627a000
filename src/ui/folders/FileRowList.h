#pragma once

#include "presentation/QueueControls.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QStyledItemDelegate>

#include <optional>

class ThumbnailStore;

/// What one row of a queue or folder list shows.
struct FileRow {
    QString path; // the photo; its thumbnail's key
    QString filename;
    QString code;
    QString account;
    QString location;
    std::optional<QueueRowStatus> status; // queue rows only
};

/// The rows of a list; a row is identified by its place.
class FileRowModel final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit FileRowModel(QObject* parent = nullptr);

    /// Rows with their index by photo, made off the GUI thread for a list of thousands.
    struct Prepared {
        QList<FileRow> rows;
        QHash<QString, int> rowOfPath;
    };
    /// Any thread.
    static Prepared prepare(QList<FileRow> rows);

    void setRows(QList<FileRow> rows);
    /// The same with rows made already; what it held before goes into `prepared`.
    void setRows(Prepared& prepared);
    const QList<FileRow>& rows() const { return m_rows; }
    /// Repaints the rows of a photo whose thumbnail arrived.
    void thumbnailArrived(const QString& path);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<FileRow> m_rows;
    QHash<QString, int> m_rowOfPath;
};

/// Draws a row: a 36-point thumbnail (rounded), the file name, the status
/// line, the code in bold, "[account / location]" and the status symbol.
/// Texts are drawn as they are, never as markup.
class FileRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kThumbnail = 36;
    static constexpr int kSpacing = 8;

    FileRowDelegate(const FileRowModel& model, ThumbnailStore& thumbnails, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const FileRowModel& m_model;
    ThumbnailStore& m_thumbnails;
};

/// A list of file rows with the theme's look: no frame, the list's own
/// ground clear where the theme paints its own.
class FileRowList final : public QListView {
    Q_OBJECT
public:
    explicit FileRowList(QWidget* parent = nullptr);

    FileRowModel& rows() { return *m_model; }
    /// The photo thumbnails every list shares (100 points, upright).
    static ThumbnailStore& thumbnails();

signals:
    /// The context menu was asked for on `row`.
    void menuRequested(int row, const QPoint& globalPos);
    /// The Delete key on the current row.
    void deleteRequested(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyTheme();

    FileRowModel* m_model;
};
