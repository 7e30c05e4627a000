#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QTimer;

/// Why the Sessions folder did not take a photo, as far as the operator can act on it.
enum class NotStoredCause {
    other, ///< anything else: the failure's own words say what
    full, ///< its disk has no room
    noPermission, ///< read-only, or not this user's to write
};

/// Why photos wait: the cause, the failure's own words and the folder that did not take them.
struct NotStoredReason {
    NotStoredCause cause = NotStoredCause::other;
    QString detail;
    QString folder;

    bool operator==(const NotStoredReason&) const = default;
};

/// Photos the session folder could not take, waiting where they are kept
/// (the camera's copy or the private folder), and their retry: none wait;
/// some wait and the clock runs; or a try is under way (photos that begin to
/// wait meanwhile join, and the clock starts again once the try is through).
/// The files, why they wait, the clock and the try are one state, so the
/// clock never runs with nothing to try, no second try starts while one is
/// under way, and a reason is held exactly while photos wait (the last one
/// seen: a try that leaves photos waiting says why anew).
/// GUI thread only.
class WaitingPhotos final : public QObject {
    Q_OBJECT
public:
    struct Options {
        /// Time to try again: `tried` is filed and the outcome given to `tryEnded`.
        std::function<void(const QStringList& tried)> tryAgain;
        /// How long the photos wait between tries.
        std::chrono::milliseconds period{5000};
    };

    struct Idle { };
    struct Waiting {
        /// Never empty.
        QStringList files;
        NotStoredReason why;
        std::unique_ptr<QTimer> clock;
    };
    struct Retrying {
        /// The files waiting now: those tried and those that began to wait since.
        QStringList files;
        QStringList tried;
        NotStoredReason why;
    };
    using State = std::variant<Idle, Waiting, Retrying>;

    explicit WaitingPhotos(Options options, QObject* parent = nullptr);
    ~WaitingPhotos() override;

    const State& state() const { return m_state; }
    const QStringList& files() const;
    int count() const { return int(files().size()); }
    bool isRetrying() const { return std::holds_alternative<Retrying>(m_state); }
    /// Why they wait; none when none do.
    std::optional<NotStoredReason> why() const;

    /// These photos wait too (each once), for `why`; the clock starts again.
    void add(const QStringList& files, const NotStoredReason& why = {});
    /// The photos a session start found waiting, in place of those known.
    void replace(const QStringList& files, const NotStoredReason& why = {});
    /// The clock: a try of every waiting photo begins (nothing while one is under way).
    void tick();
    /// The try is through: of the photos tried, those in `stillWaiting` wait on, for `why`.
    void tryEnded(const QStringList& stillWaiting, const NotStoredReason& why = {});

private:
    /// Waiting with `files` and a running clock, or idle without any.
    void wait(QStringList files, NotStoredReason why);

    Options m_options;
    State m_state;
};
