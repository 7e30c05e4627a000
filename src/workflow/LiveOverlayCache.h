#pragma once

#include "foundation/async/CoTask.h"

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <variant>

class JobQueue;

/// What the live previews draw over the picture, at most the preview's side.
struct LiveOverlays {
    QImage landscape; ///< the chosen set's "livelandscape"
    QImage portrait; ///< its "liveportrait"
    /// The built-in camera's stand-in when the set has no landscape one: the cached "frame".
    QImage frame;
};

/// The live overlays of the chosen template set: decoded once per set on a
/// worker, kept at the preview's size in a cache bounded in bytes. The set
/// chosen is one state: none chosen yet, its decode under way, or its
/// overlays shown, so overlays of one set are never shown while another is
/// chosen. A login forgets all (its downloads may replace the images), and a
/// decode started before it is dropped. GUI thread.
class LiveOverlayCache final : public QObject {
    Q_OBJECT
public:
    /// `decoding` runs the decodes; `side` bounds each overlay.
    LiveOverlayCache(JobQueue& decoding, int side, QObject* parent = nullptr);
    ~LiveOverlayCache() override;

    struct Unchosen { };
    struct Decoding {
        QString set;
    };
    struct Shown {
        QString set;
        LiveOverlays overlays;
    };
    using State = std::variant<Unchosen, Decoding, Shown>;
    const State& state() const { return m_state; }

    /// The chosen set's overlays; none until they are decoded.
    const LiveOverlays* liveOverlays() const;
    /// The set whose overlays are to show (empty: the frame alone): from the
    /// cache at once, else once decoded. Choosing the set chosen changes nothing.
    void choose(const QString& subfolder);
    /// Nothing chosen, nothing cached; decodes under way are dropped.
    void forget();

signals:
    /// `liveOverlays` or the set chosen changed.
    void changed();

private:
    Co::Task<> decode(QString subfolder, quint64 generation);

    JobQueue& m_decoding;
    int m_side;
    State m_state;
    QCache<QString, LiveOverlays> m_cache{64ll << 20};
    QSet<QString> m_underWay;
    /// Changes at each `forget`: older decodes are dropped.
    quint64 m_generation = 0;
    Co::Scope m_scope;
};
