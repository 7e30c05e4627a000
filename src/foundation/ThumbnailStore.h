#pragma once

#include "foundation/async/CoTask.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

class JobQueue;

/// Pictures of files made off the GUI thread at the size they are shown
/// (thumbnails, and previews at a larger side) and kept in memory up to a
/// number of bytes (the least recently used go first); a picture is held per
/// file and side. A request for a picture that is held or already being made
/// starts nothing, so views may ask every time a cell comes into view. A few are made at once and the newest request
/// waiting goes next: after a fast scroll the cells in view come first, and
/// the oldest waiting requests are dropped (their cells ask again when they
/// come back). GUI thread only; the decoder runs on the queue.
class ThumbnailStore final : public QObject {
    Q_OBJECT
public:
    /// Makes the thumbnail of `key` no larger than `maxSide` pixels on either
    /// side; none when it cannot. Runs off the GUI thread: it must touch
    /// nothing but its arguments.
    using Decoder = std::function<std::optional<QImage>(const QString& key, int maxSide)>;

    /// Thumbnails made at once.
    static constexpr int kConcurrent = 3;
    /// Requests kept waiting; older ones are dropped.
    static constexpr int kMaxWaiting = 256;

    ThumbnailStore(JobQueue& queue, Decoder decoder, int maxSide, qsizetype maxBytes, QObject* parent = nullptr);
    ~ThumbnailStore() override;

    /// The thumbnail at hand (the store's own side); a lookup.
    std::optional<QImage> thumbnail(const QString& key) const;
    /// Starts making it unless it is held or under way; `thumbnailReady` follows.
    /// One that fails is not retried until it is asked for again.
    void request(const QString& key);
    /// The same for a picture no larger than `maxSide` on either side.
    std::optional<QImage> picture(const QString& key, int maxSide) const;
    void request(const QString& key, int maxSide);
    /// The same, the picture made by `make` (off the GUI thread, touching only what it
    /// holds) rather than by the decoder: one made already on the way in, say.
    using Maker = std::function<std::optional<QImage>()>;
    void request(const QString& key, int maxSide, Maker make);
    /// The largest picture of `key` held, of those at `sides`; a lookup.
    std::optional<QImage> largestHeld(const QString& key, std::initializer_list<int> sides) const;
    /// Forgets every thumbnail; those under way still arrive.
    void clear();
    /// The file of `from` is now the file of `to` (the same picture, moved or
    /// stored again): what is held of it, and what is being made, is kept
    /// under `to`, so nothing is made twice; `thumbnailReady(to)` follows.
    void rename(const QString& from, const QString& to);

    qsizetype cachedBytes() const { return m_cache.totalCost(); }
    qsizetype maxBytes() const { return m_cache.maxCost(); }
    /// Requests waiting or being made.
    int underWay() const { return int(m_underWay.size()); }

signals:
    /// A picture of `key` (at whichever side) arrived.
    void thumbnailReady(const QString& key);
    /// `key` holds no picture that could be read.
    void thumbnailFailed(const QString& key);

private:
    struct Wanted {
        QString key;
        int side = 0;
        Maker make = {};
    };
    static QString entryOf(const QString& key, int side);
    Co::Task<> make(Wanted wanted);
    void startWaiting();

    JobQueue& m_queue;
    Decoder m_decoder;
    int m_maxSide;
    QCache<QString, QImage> m_cache;
    QSet<QString> m_underWay; ///< entries
    /// Entries being made whose key was renamed since: the entry their picture goes to.
    QHash<QString, QString> m_renamed;
    std::deque<Wanted> m_waiting;
    int m_running = 0;
    Co::Scope m_scope;
};
