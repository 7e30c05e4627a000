#pragma once

#include "foundation/CaptureTag.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

/// The shots the compositing screen has not taken yet: none, the single
/// photo taken last (it goes on when the camera closes), or a continuous
/// burst the operator picks one of. Each state holds its own template
/// subfolder, so a stashed photo is never left without one by a burst (and
/// lost), nor a burst composited under a single shot's subfolder. A plain
/// value: what it gives up is returned, and the caller queues it or lets
/// its camera copy go.
class HeldShots {
public:
    struct Shot {
        QImage image;
        QString scratchPath; ///< the camera's copy; empty for the built-in camera
        std::optional<CaptureTag> tag; ///< the capture session it was taken in
    };
    /// A shot for the compositing screen, under its set's subfolder.
    struct Release {
        Shot shot;
        QString subfolder;
    };

    struct Empty { };
    struct Stashed {
        Shot shot;
        QString subfolder;
    };
    struct Burst {
        /// Oldest first.
        std::vector<Shot> shots;
        QString subfolder;
        /// The one the operator picked, while the picker closes.
        std::optional<std::size_t> pick;
    };
    using State = std::variant<Empty, Stashed, Burst>;

    const State& state() const { return m_state; }
    bool isEmpty() const { return std::holds_alternative<Empty>(m_state); }
    /// The burst's pictures, oldest first; none outside a burst.
    QList<QImage> burstImages() const;
    /// The camera copies of every shot held.
    QStringList scratchPaths() const;

    /// A single shot is held until the camera closes. A shot held already
    /// goes on first (never replaced); while a burst waits for its pick the
    /// new shot goes on at once and the burst stays.
    std::vector<Release> stash(Shot shot, const QString& subfolder);
    /// A continuous shot joins the burst (under the subfolder of the latest);
    /// a stashed single goes on first.
    std::vector<Release> collect(Shot shot, const QString& subfolder);

    /// The camera closed: what goes on now.
    struct Presented {
        std::optional<Release> release;
        /// A burst of several waits for the operator's pick.
        bool picker = false;
    };
    /// A stash or a burst of one goes on; a burst of several asks for the picker and stays.
    Presented present();
    /// The operator picked photo `index` of the burst; false (nothing changed) outside a burst or out of range.
    bool pick(int index);
    /// The picker closed: the pick goes on, the burst's other shots are let go.
    struct Picked {
        std::optional<Release> pick;
        std::vector<Shot> dropped;
    };
    /// Nothing outside a burst (a stash stays held).
    Picked closePicker();

private:
    /// What a new shot finds held: a stash goes on, the state empties.
    std::vector<Release> releaseStash();

    State m_state;
};
