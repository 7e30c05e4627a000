#pragma once

#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QString>

#include <functional>

class QListView;
class ThumbnailStore;

/// The files a clean-up sheet offers as a list model of their pictures: a
/// row per file, whose picture is asked of the pictures' store only when the
/// view draws the row. A sheet of ten thousand photos of earlier sessions
/// asks for the few in view and lays out no item of its own per file. GUI thread.
class CleanupThumbnails final : public QAbstractListModel {
    Q_OBJECT
public:
    /// Whether a row's picture is there yet.
    enum class Thumbnail { loading, shown, broken };
    /// A `Thumbnail` of the row.
    static constexpr int ThumbnailRole = Qt::UserRole + 1;
    static constexpr int kSide = 80;

    struct Options {
        int rows = 0;
        /// The file of `row`; called only for rows drawn or asked about.
        std::function<QString(int row)> fileOf;
        /// The file's name under its picture.
        bool captions = false;
        /// Shown while a picture is made, and for a file that holds none (the first when null).
        QImage loading;
        QImage broken;
        qreal devicePixelRatio = 1;
    };

    CleanupThumbnails(Options options, ThumbnailStore& pictures, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    Thumbnail thumbnail(int row) const;

    /// `view` shows the rows in cells of `cell`, laid out without a pass over every row.
    static void show(QListView& view, QSize cell, bool wraps);

private:
    void arrived(const QString& file, bool broken);
    QPixmap picture(int row) const;

    Options m_options;
    ThumbnailStore& m_pictures;
    QPixmap m_loading;
    QPixmap m_broken;
    /// The rows whose pictures were asked for, by file: the only ones an arrival can change.
    mutable QHash<QString, int> m_asked;
    mutable QSet<int> m_brokenRows;
    /// Squares made of the pictures, for the rows drawn lately.
    mutable QCache<int, QPixmap> m_squares{256};
};
