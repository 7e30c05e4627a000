#pragma once

#include <QAbstractListModel>
#include <QFutureWatcher>
#include <QStringList>
#include <QVector>

#include <optional>

/// The lines of one log file, filtered by level switches and a text filter,
/// for the log viewer. Files are read off the GUI thread; a huge file is read
/// only from its last `kMaxReadBytes`, and `truncatedFrom()` says so.
class LogViewerModel final : public QAbstractListModel {
    Q_OBJECT
public:
    /// Which marker decides a line's colour.
    enum class LineKind { error, info, debug, plain };
    enum Roles { LineKindRole = Qt::UserRole + 1 };

    static constexpr qint64 kMaxReadBytes = 8 * 1024 * 1024;

    explicit LogViewerModel(QObject* parent = nullptr);

    /// The file to show; empty means the current file of the log's file sink.
    void setOverridePath(const QString& path) { m_overridePath = path; }
    QString overridePath() const { return m_overridePath; }

    /// Reads the file again in the background; `loaded` follows. A file that
    /// cannot be read (missing, not UTF-8) leaves the lines as they were.
    void refresh();
    /// The same, synchronously (tests, small files).
    void refreshNow();

    void setSearchText(const QString& text);
    void setShowError(bool on);
    void setShowInfo(bool on);
    void setShowDebug(bool on);
    QString searchText() const { return m_searchText; }
    bool showError() const { return m_showError; }
    bool showInfo() const { return m_showInfo; }
    bool showDebug() const { return m_showDebug; }

    const QStringList& rawLines() const { return m_rawLines; }
    int filteredCount() const { return static_cast<int>(m_filtered.size()); }
    QString filteredLine(int row) const { return m_rawLines.at(m_filtered.at(row)); }
    /// "N of M": listed lines of all pieces, empty pieces included.
    QString countText() const;
    /// Size of the whole file when only its end was read.
    std::optional<qint64> truncatedFrom() const { return m_truncatedFrom; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The rules, usable without a model.
    static QStringList splitLines(const QString& text);
    static LineKind kindOf(const QString& line);
    static bool passes(const QString& line, bool showError, bool showInfo, bool showDebug, const QString& search);

    struct ReadResult {
        std::optional<QStringList> lines; // none when the file could not be read
        std::optional<qint64> truncatedFrom;
    };
    static ReadResult readFile(const QString& path, qint64 maxBytes = kMaxReadBytes);

signals:
    void loaded();
    void filterChanged();

private:
    QString chosenPath() const;
    void apply(const ReadResult& result);
    void refilter();

    QString m_overridePath;
    QStringList m_rawLines;
    QVector<int> m_filtered;
    QString m_searchText;
    bool m_showError = true;
    bool m_showInfo = true;
    bool m_showDebug = true;
    std::optional<qint64> m_truncatedFrom;
    QFutureWatcher<ReadResult> m_watcher;
    bool m_reloadPending = false;
};
